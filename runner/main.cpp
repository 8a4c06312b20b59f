#include "engine/engine_project.h"
#include "runner/client_options.h"
#include "runner/command_line.h"
#include "runner/plugin_registration.h"
#include "runner/runner_host.h"
#include "runner/single_client.h"

#ifdef _WIN32
#include "runner/windows_host.h"

#include <QQuickWindow>
#endif

#include <QApplication>
#include <cstdio>

namespace {

void printLine(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fprintf(stream, "%s%s", bytes.constData(), bytes.endsWith('\n') ? "" : "\n");
}

} // namespace

int main(int argc, char **argv)
{
#ifdef _WIN32
    windows_host::attachConsole();
    QStringList arguments = QStringList();
    for (const std::string &argument : windows_host::commandLineArgumentsAsUtf8()) {
        arguments.append(QString::fromStdString(argument));
    }
#else
    const QStringList arguments = runner::argumentsAsUtf8(argc, argv);
#endif
    // Everything up to the application object runs without a display: --help, --version, a
    // refused option and a start that only hands its options on never touch the window system.
    const runner::CommandLineCheck check = runner::checkCommandLine(arguments);
    if (check.action == runner::CommandLineCheck::Action::Print) {
        printLine(stdout, check.text);
        return 0;
    }
    if (check.action == runner::CommandLineCheck::Action::Refuse) {
        printLine(stderr, check.text);
        return 2;
    }
    QString controlAddress;
    control::InstanceClaim claim = runner::claimProfile(arguments, &controlAddress);
    if (claim.outcome == control::InstanceClaim::Outcome::Forwarded) {
        return 0;
    }
    if (claim.outcome == control::InstanceClaim::Outcome::Unavailable) {
        // The client still runs; only a second start and zembrelvpn-cli cannot reach it.
        printLine(stderr, QStringLiteral("zembrelvpn: %1").arg(claim.problem));
        controlAddress.clear();
    }

#ifdef _WIN32
    windows_host::ComApartment com;
#endif
    // A widget application: the tray icon's menu is a widget.
    QApplication application(argc, argv);
    // Closing the main window never ends the program by itself; the module decides.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Desktops match the window to the installed .desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(ZEMBREL_APP_ID));

    // Checked above: the plug-ins' options are well formed.
    const auto parsedOptions = runner::parsePluginOptions(arguments);
    if (!parsedOptions.ok()) {
        printLine(stderr, parsedOptions.error);
        return 2;
    }
    runner::RunnerHost host(engine::EngineProject::forExecutableDir(QCoreApplication::applicationDirPath()), arguments,
                            *parsedOptions.value, controlAddress, claim.listeningSocket);
    if (!host.create(QStringLiteral("zembrelvpn"), QPoint(10, 10), QSize(1280, 720))) {
        return 1;
    }
#ifdef _WIN32
    windows_host::TitleBarTheme titleBar(reinterpret_cast<void *>(host.window()->winId()));
#endif
    return QGuiApplication::exec();
}
