// Starts either the runner host with the real module or a minimal Qt Quick window, prints
// "first-frame" when the window has drawn its first frame, and exits; with "stay" after the
// mode it keeps the window open until it is ended (the memory benchmark's minimal window).
#include "engine/engine_project.h"
#include "runner/plugin_registration.h"
#include "runner/runner_host.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

namespace {
// Reports the frame from the thread that swapped it, as it happens: a queued report would wait
// behind whatever else the first frame set off on the GUI thread.
void exitOnFirstFrame(QQuickWindow *window, bool stay)
{
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [stay] {
            std::printf("first-frame\n");
            std::fflush(stdout);
            if (!stay) {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
            }
        },
        static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
}
} // namespace

int main(int argc, char **argv)
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const bool stay = argc > 2 && QByteArray(argv[2]) == "stay";
    QGuiApplication application(argc, argv);

    if (mode == QLatin1String("runner")) {
        QTemporaryDir profile;
        QFile config(profile.filePath(QStringLiteral("config.json")));
        if (!config.open(QIODevice::WriteOnly)) {
            return 2;
        }
        config.write(QStringLiteral(R"({"data_dir": "%1"})").arg(profile.path()).toUtf8());
        config.close();
        // The store too lives in the probe's own profile, never in the user's.
        const QStringList arguments{QStringLiteral("--config"), config.fileName(),
                                    QStringLiteral("--secure-store-dir=") + profile.path()};
        const auto options = runner::parsePluginOptions(arguments);
        if (!options.ok()) {
            return 2;
        }
        runner::RunnerHost host(engine::EngineProject::forExecutableDir(QCoreApplication::applicationDirPath()),
                                arguments, *options.value);
        if (!host.create(QStringLiteral("zembrelvpn"), QPoint(10, 10), QSize(1280, 720))) {
            return 1;
        }
        exitOnFirstFrame(host.window(), stay);
        return QGuiApplication::exec();
    }
    if (mode == QLatin1String("minimal")) {
        QQuickWindow window;
        window.setGeometry(10, 10, 1280, 720);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(
            "import QtQuick\nimport QtQuick.Controls\nPane { anchors.fill: parent; Label { text: \"Hello\" } }",
            QUrl());
        std::unique_ptr<QObject> root(component.create());
        auto *item = qobject_cast<QQuickItem *>(root.get());
        if (!item) {
            return 1;
        }
        item->setParentItem(window.contentItem());
        window.show();
        exitOnFirstFrame(&window, stay);
        return QGuiApplication::exec();
    }
    std::fprintf(stderr, "usage: startup_probe runner|minimal [stay]\n");
    return 2;
}
