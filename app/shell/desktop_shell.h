#pragma once

#include "app/shell/desktop_connection.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <optional>

class QQuickWindow;

namespace shell {

class TrayService;
class WindowManager;

struct DesktopShellTimings {
    // How long quitting waits for the tunnel to go down before it ends the app anyway.
    std::chrono::milliseconds quitDisconnectLimit{3000};
    // How long the start waits for the window's first frame (a window started hidden has none).
    std::chrono::milliseconds firstFrameWait{2000};
    // How long a window kept hidden for an expected connection waits for it to start.
    std::chrono::milliseconds expectedConnectionWait{20000};
};

// Keeps the VPN connection independent of the window: closing the window while connected
// (a reconnect counts as connected) hides it to the tray (out of the taskbar); closing it otherwise, or "Quit" from the tray,
// quits, taking the tunnel down first within a time limit; a connection that ends while the
// window is hidden brings the window back. Where the desktop has no tray, closing while
// connected minimises the window instead, so it stays reachable. Once quitting has begun
// every other handler does nothing. The tray icon's tooltip follows the connection's state. A window call that fails never leaves the user without
// a way out: a failed hide quits instead, and a failed destroy ends the process.
class DesktopShell final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopShell)
public:
    DesktopShell(WindowManager &window, TrayService &tray, DesktopConnection &vpn, DesktopShellTimings timings = {},
                 QObject *parent = nullptr);
    ~DesktopShell() override;

    // Listens to the window and the connection at once; after the first frame of
    // `frameSource` registers the tray's quit handler, initialises the tray, intercepts
    // closing and re-evaluates the tray.
    void start(QQuickWindow *frameSource);

    // The window was left hidden at start because a connection is expected (started at login
    // with auto-connect on). Once it is up the tray icon shows as usual; when it fails, or
    // none has started within the wait, the window comes out: hidden without a connection
    // it could not be reached.
    void awaitExpectedConnection();
    // A screen that needs the person (sign-in, consent, an update) came up while the window
    // waits hidden for the expected connection: no connection will come, so the window does.
    void connectionNoLongerExpected();

    [[nodiscard]] QCoro::Task<> updateTray();
    [[nodiscard]] QCoro::Task<> onWindowClose();
    [[nodiscard]] QCoro::Task<> onWindowBack();
    [[nodiscard]] QCoro::Task<> quitApp();

    [[nodiscard]] bool isQuitting() const { return m_quitting; }

private:
    [[nodiscard]] QCoro::Task<> startAfterFirstFrame(QPointer<QQuickWindow> frameSource);
    [[nodiscard]] QCoro::Task<> onConnectionEnded();
    [[nodiscard]] QCoro::Task<> hideToTray();
    void onVpnChanged(const std::optional<ConnectionView> &previous, const std::optional<ConnectionView> &next);
    // True when the expected connection failed and the window was brought out.
    bool followExpectedConnection(const std::optional<ConnectionView> &next);
    void giveUpExpectedConnection();
    [[nodiscard]] bool isConnected() const;

    QPointer<WindowManager> m_window;
    QPointer<TrayService> m_tray;
    QPointer<DesktopConnection> m_vpn;
    DesktopShellTimings m_timings;
    bool m_quitting = false;
    bool m_awaitingConnection = false;
    bool m_expectedConnectionStarted = false;
};

} // namespace shell
