#pragma once

#include "app/shell/connection_notifications.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

namespace shell {

class DesktopConnection;
class DesktopShell;
class TrayIcon;
class WindowManager;

// Tells the person, by a desktop notification, when the connection drops and when it is back
// (the decisions are notificationFor's). Whether the window is in front is asked of the window
// only when the answer matters. Quiet while the desktop shell quits: the connection ending then
// is the quit's own doing.
class ConnectionNotifier final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConnectionNotifier)
public:
    ConnectionNotifier(DesktopConnection &connection, DesktopShell &shell, WindowManager &window, TrayIcon &tray,
                       QObject *parent = nullptr);

private:
    void onChanged(const std::optional<ConnectionView> &previous, const std::optional<ConnectionView> &next);
    [[nodiscard]] QCoro::Task<> notifyUnlessInFront(DesktopNotification notification);
    [[nodiscard]] QCoro::Task<bool> windowInFront();

    QPointer<DesktopShell> m_shell;
    QPointer<WindowManager> m_window;
    QPointer<TrayIcon> m_tray;
};

} // namespace shell
