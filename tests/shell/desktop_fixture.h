#pragma once

#include "app/shell/desktop_shell.h"
#include "app/shell/tray_icon.h"
#include "app/shell/tray_service.h"
#include "app/shell/window_manager.h"
#include "engine/plugin_registry.h"
#include "scripted_desktop_connection.h"

#include <QQuickWindow>
#include <QString>

#include <memory>

class QSystemTrayIcon;

namespace desktoptest {

// The main window with the real window, tray and screen plug-ins, and the desktop shell on
// top of them as the application builds it, watching a scripted connection.
struct DesktopFixture {
    struct Options {
        QString cacheDir;
        ScriptedDesktopConnection::Behaviour vpn;
        shell::DesktopShellTimings timings;
    };

    explicit DesktopFixture(const Options &options);
    ~DesktopFixture();
    DesktopFixture(const DesktopFixture &) = delete;
    DesktopFixture &operator=(const DesktopFixture &) = delete;

    // Shows the window the way start-up does and starts the shell.
    void start();
    // Starts the shell with the window left hidden for an expected connection, as a start
    // at login does.
    void startInTray();

    // The tray icon the plug-in created, if any.
    [[nodiscard]] QSystemTrayIcon *trayIcon() const;
    // Picks a tray menu entry by key as a click would.
    [[nodiscard]] bool pickTrayMenuEntry(const QString &key) const;
    // A left click on the tray icon.
    [[nodiscard]] bool clickTrayIcon() const;

    QQuickWindow window;
    engine::PluginRegistry plugins{&window};
    std::unique_ptr<shell::WindowManager> windowManager;
    std::unique_ptr<shell::TrayIcon> trayFacade;
    std::unique_ptr<shell::TrayService> tray;
    std::unique_ptr<ScriptedDesktopConnection> vpn;
    std::unique_ptr<shell::DesktopShell> shell;
};

} // namespace desktoptest
