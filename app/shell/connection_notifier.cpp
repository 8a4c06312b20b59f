/*
 * Turns published changes of the connection into notifications shown through the tray icon. A
 * change the connection made by itself is sent at once, while one the person made first waits for
 * the window to say whether it is visible and focused. The shell, window and tray may go away
 * during such a wait, so they are held by guarded pointers and tested again before use.
 */
#include "app/shell/connection_notifier.h"

#include "app/core/best_effort.h"
#include "app/core/detached_task.h"
#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"
#include "app/shell/desktop_connection.h"
#include "app/shell/desktop_shell.h"
#include "app/shell/tray_icon.h"
#include "app/shell/window_manager.h"

namespace shell {

ConnectionNotifier::ConnectionNotifier(DesktopConnection &connection, DesktopShell &shell, WindowManager &window,
                                       TrayIcon &tray, QObject *parent)
    : QObject(parent), m_shell(&shell), m_window(&window), m_tray(&tray)
{
    connect(&connection, &DesktopConnection::changed, this, &ConnectionNotifier::onChanged);
}

void ConnectionNotifier::onChanged(const std::optional<ConnectionView> &previous,
                                   const std::optional<ConnectionView> &next)
{
    if (!next || !m_shell || m_shell->isQuitting()) {
        return;
    }
    const bool byUser = changeCausedByUser(previous, *next);
    // Decided as if the window were hidden; the person's own changes are then held back only
    // while they look at the window.
    const std::optional<DesktopNotification> notification = notificationFor(previous, *next, false, byUser);
    if (!notification) {
        return;
    }
    if (!byUser) {
        if (m_tray) {
            core::startDetached(m_tray->notify(notification->title, notification->message),
                                QStringLiteral("ConnectionNotifier: notify"));
        }
        return;
    }
    core::startDetached(notifyUnlessInFront(*notification), QStringLiteral("ConnectionNotifier: notify"));
}

// Takes the notification by value: onChanged returns while this still waits, and its own copy is
// gone by then.
QCoro::Task<> ConnectionNotifier::notifyUnlessInFront(DesktopNotification notification)
{
    QPointer<ConnectionNotifier> self(this);
    const bool inFront = co_await windowInFront();
    // `self` is tested first, because the members after it may be read only while this object
    // exists.
    if (!self || inFront || !m_tray || !m_shell || m_shell->isQuitting()) {
        co_return;
    }
    co_await m_tray->notify(notification.title, notification.message);
}

QCoro::Task<bool> ConnectionNotifier::windowInFront()
{
    QPointer<ConnectionNotifier> self(this);
    if (!m_window) {
        co_return false;
    }
    try {
        const bool visible = co_await m_window->isVisible();
        // A hidden window is not asked for its focus.
        if (!visible || !self || !m_window) {
            co_return false;
        }
        co_return co_await m_window->isFocused();
    } catch (const std::exception &error) {
        // A failed query counts as not in front: better a notification too many than one lost.
        logSink(QStringLiteral("ConnectionNotifier: window state: %1").arg(core::loggableErrorText(error)));
    }
    co_return false;
}

} // namespace shell
