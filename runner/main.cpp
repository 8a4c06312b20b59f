#include "engine/engine_project.h"
#include "runner/command_line.h"
#include "runner/plugin_registration.h"
#include "runner/runner_host.h"

#ifdef _WIN32
#include "runner/windows_host.h"

#include <QQuickWindow>
#endif

#include <QApplication>
#include <cstdio>

int main(int argc, char **argv)
{
#ifdef _WIN32
    windows_host::attachConsole();
    windows_host::ComApartment com;
#endif
    // A widget application: the tray icon's menu is a widget.
    QApplication application(argc, argv);
    // Closing the main window never ends the program by itself; the module decides.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Desktops match the window to the installed .desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(ZEMBREL_APP_ID));

#ifdef _WIN32
    QStringList arguments = QStringList();
    for (const std::string &argument : windows_host::commandLineArgumentsAsUtf8()) {
        arguments.append(QString::fromStdString(argument));
    }
#else
    QStringList arguments = runner::argumentsAsUtf8(argc, argv);
#endif
    // The tunnel back-end and the store's folder are chosen on the command line; a malformed
    // choice is an error.
    const auto parsedOptions = runner::parsePluginOptions(arguments);
    if (!parsedOptions.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(parsedOptions.error));
        return 1;
    }
    const runner::PluginOptions &options = *parsedOptions.value;

    runner::RunnerHost host(engine::EngineProject::forExecutableDir(QCoreApplication::applicationDirPath()), arguments,
                            options);
    if (!host.create(QStringLiteral("zembrelvpn"), QPoint(10, 10), QSize(1280, 720))) {
        return 1;
    }
#ifdef _WIN32
    windows_host::TitleBarTheme titleBar(reinterpret_cast<void *>(host.window()->winId()));
#endif
    return QGuiApplication::exec();
}
