// The desktop shell as a process of its own, for the tests that watch the process end: the
// main window with the real window, tray and screen plug-ins under a scripted connection.
// Options: --cache-dir=DIR, --quit-limit-ms=N, --stop-hangs, --connected. Commands on
// standard input, one a line: "close" (the window's close button), "tray quit", "tray open",
// "drop" (the tunnel goes down by itself). It reports on standard output: "ready" once the
// tray is set up, "hidden" and "shown" as the window leaves and comes back, the
// connection's "disconnect started" and "tunnel stopped", and "event loop ended".

#include "desktop_fixture.h"

#include <QApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>

namespace {

void say(const QString &line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

QString optionValue(const QStringList &arguments, const QString &name)
{
    const QString prefix = name + QLatin1Char('=');
    for (const QString &argument : arguments) {
        if (argument.startsWith(prefix)) {
            return argument.mid(prefix.size());
        }
    }
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList arguments = QApplication::arguments();

    desktoptest::DesktopFixture::Options options;
    options.cacheDir = optionValue(arguments, QStringLiteral("--cache-dir"));
    options.vpn.stopHangs = arguments.contains(QStringLiteral("--stop-hangs"));
    if (const QString limit = optionValue(arguments, QStringLiteral("--quit-limit-ms")); !limit.isEmpty()) {
        options.timings.quitDisconnectLimit = std::chrono::milliseconds(limit.toInt());
    }
    desktoptest::DesktopFixture fixture(options);
    if (arguments.contains(QStringLiteral("--connected"))) {
        fixture.vpn->setStatus(vpn::VpnStatus::connected);
    }
    QObject::connect(fixture.vpn.get(), &desktoptest::ScriptedDesktopConnection::eventRecorded, &application, say);
    QObject::connect(&fixture.window, &QWindow::visibleChanged, &application,
                     [](bool visible) { say(visible ? QStringLiteral("shown") : QStringLiteral("hidden")); });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &application,
                     [] { say(QStringLiteral("event loop ended")); });
    fixture.start();

    QTimer readiness;
    QObject::connect(&readiness, &QTimer::timeout, &application, [&fixture, &readiness] {
        if (fixture.tray->isInitialized()) {
            readiness.stop();
            say(QStringLiteral("ready"));
        }
    });
    readiness.start(10);

    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly | QIODevice::Text)) {
        return 2;
    }
    QSocketNotifier commands(0, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &application, [&] {
        const QString command = QString::fromUtf8(input.readLine()).trimmed();
        if (command == QLatin1String("close")) {
            fixture.window.close();
        } else if (command.startsWith(QLatin1String("tray "))) {
            if (!fixture.pickTrayMenuEntry(command.mid(5))) {
                say(QStringLiteral("no tray menu"));
            }
        } else if (command == QLatin1String("drop")) {
            fixture.vpn->setStatus(vpn::VpnStatus::disconnected);
        } else if (command.isEmpty() && input.atEnd()) {
            commands.setEnabled(false);
        }
    });
    return QApplication::exec();
}
