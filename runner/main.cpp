#include "engine/engine_project.h"
#include "runner/command_line.h"
#include "runner/runner_host.h"

#ifdef _WIN32
#include "runner/windows_host.h"
#endif

#include <QGuiApplication>
#include <cstdio>

namespace {

// Runner options come before the module's own arguments and are not passed on.
runner::PluginOptions takeRunnerOptions(QStringList &arguments, bool &ok)
{
    runner::PluginOptions options;
    ok = true;
    for (auto it = arguments.begin(); it != arguments.end();) {
        if (it->startsWith(QLatin1String("--tunnel="))) {
            const auto backend = plugins::parseTunnelBackend(it->mid(int(qstrlen("--tunnel="))));
            if (!backend) {
                std::fprintf(stderr, "Unknown tunnel back-end: %s\n", qPrintable(*it));
                ok = false;
            } else {
                options.wireGuard.backend = *backend;
            }
            it = arguments.erase(it);
        } else {
            ++it;
        }
    }
    return options;
}

} // namespace

int main(int argc, char **argv)
{
#ifdef _WIN32
    windows_host::attachConsole();
    windows_host::ComApartment com;
#endif
    QGuiApplication application(argc, argv);
    // Closing the main window never ends the program by itself; the module decides.
    QGuiApplication::setQuitOnLastWindowClosed(false);

#ifdef _WIN32
    QStringList arguments = QStringList();
    for (const std::string &argument : windows_host::commandLineArgumentsAsUtf8()) {
        arguments.append(QString::fromStdString(argument));
    }
#else
    QStringList arguments = runner::argumentsAsUtf8(argc, argv);
#endif
    bool optionsOk = true;
    const runner::PluginOptions options = takeRunnerOptions(arguments, optionsOk);
    if (!optionsOk) {
        return 1;
    }

    runner::RunnerHost host(engine::EngineProject::forExecutableDir(QCoreApplication::applicationDirPath()),
                            arguments, options);
    if (!host.create(QStringLiteral("zembrelvpn"), QPoint(10, 10), QSize(1280, 720))) {
        return 1;
    }
#ifdef _WIN32
    windows_host::TitleBarTheme titleBar(reinterpret_cast<void *>(host.window()->winId()));
#endif
    return QGuiApplication::exec();
}
