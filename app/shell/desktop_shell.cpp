/*
 * Keeps the window, the tray icon and the VPN connection in step: closing the window hides it to
 * the tray while connected and quits otherwise. start() hooks up the signals at once but leaves
 * the tray until the first frame. Signals start detached coroutines, so several can be under way
 * together; they share m_quitting, which turns new work away once a quit has begun. Two more flags
 * follow a connection that a hidden window waits for. After a wait, a coroutine tests its guarded
 * pointer before it touches members again.
 */
#include "app/shell/desktop_shell.h"

#include "app/core/best_effort.h"
#include "app/core/detached_task.h"
#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"
#include "app/shell/process_exit.h"
#include "app/shell/tray_service.h"
#include "app/shell/window_manager.h"

#include "engine/async.h"

#include <QQuickWindow>
#include <QTimer>

namespace shell {

namespace {

bool countsAsConnected(const std::optional<ConnectionView> &view) { return view && view->countsAsConnected(); }

// Completes at the window's next frame, or when `limit` passes without one. The frame is
// reported from the render thread; the completion takes it on this one.
engine::SharedCompletion<> nextFrame(QQuickWindow &window, std::chrono::milliseconds limit)
{
    engine::SharedCompletion<> frame;
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, frame.context(), [frame]() mutable { frame.complete(); },
        Qt::QueuedConnection);
    // A window that is not shown may never swap a frame, and without this limit the start would
    // wait for ever.
    QTimer::singleShot(limit, frame.context(), [frame]() mutable { frame.complete(); });
    return frame;
}

// The pointer is a parameter, so it lives in the coroutine's own frame. A coroutine lambda would
// read it from the handler, which the shell's destructor replaces.
QCoro::Task<> quitThrough(QPointer<DesktopShell> shell)
{
    if (shell) {
        co_await shell->quitApp();
    }
}

} // namespace

DesktopShell::DesktopShell(WindowManager &window, TrayService &tray, DesktopConnection &vpn,
                           DesktopShellTimings timings, QObject *parent)
    : QObject(parent), m_window(&window), m_tray(&tray), m_vpn(&vpn), m_timings(timings)
{
}

DesktopShell::~DesktopShell()
{
    // The window and connection listeners end with this object; the icon goes too.
    if (m_tray) {
        // Removes the handler that leads to this object. The clean-up after it runs detached,
        // because a destructor cannot wait.
        m_tray->setQuitHandler({});
        core::startDetached(m_tray->cleanupTray(), QStringLiteral("DesktopShell: tray clean-up"));
    }
}

void DesktopShell::start(QQuickWindow *frameSource)
{
    connect(m_window, &WindowManager::closeRequested, this,
            [this] { core::startDetached(onWindowClose(), QStringLiteral("DesktopShell: close")); });
    connect(m_window, &WindowManager::focused, this,
            [this] { core::startDetached(onWindowBack(), QStringLiteral("DesktopShell: focus")); });
    connect(m_window, &WindowManager::restored, this,
            [this] { core::startDetached(onWindowBack(), QStringLiteral("DesktopShell: restore")); });
    connect(m_vpn, &DesktopConnection::changed, this, &DesktopShell::onVpnChanged);
    // The signal reports later changes only, so the state at the start is shown here.
    if (m_tray && m_vpn) {
        core::startDetached(m_tray->showStateToolTip(trayToolTipFor(m_vpn->view())),
                            QStringLiteral("DesktopShell: tooltip"));
    }
    core::startDetached(startAfterFirstFrame(QPointer<QQuickWindow>(frameSource)),
                        QStringLiteral("DesktopShell: start"));
}

QCoro::Task<> DesktopShell::startAfterFirstFrame(QPointer<QQuickWindow> frameSource)
{
    QPointer<DesktopShell> self(this);
    // Without a frame source the tray is set up straight away.
    if (frameSource) {
        const engine::SharedCompletion<> frame = nextFrame(*frameSource, m_timings.firstFrameWait);
        co_await frame.wait();
        if (!self) {
            co_return;
        }
    }
    if (!m_tray || !m_window) {
        co_return;
    }
    m_tray->setQuitHandler([self] { return quitThrough(self); });
    co_await m_tray->initTray();
    if (!self || !m_window) {
        co_return;
    }
    // Without a tray icon a window waiting hidden could never be reached.
    if (m_awaitingConnection && !co_await m_tray->isTrayAvailable()) {
        if (!self) {
            co_return;
        }
        // Checks the flag once more, since the connection may have come up while the tray was
        // being asked.
        connectionNoLongerExpected();
    }
    if (!self || !m_window) {
        co_return;
    }
    auto preventClose =
        core::bestEffort(m_window->setPreventClose(true), QStringLiteral("DesktopShell: prevent close"));
    co_await std::move(preventClose);
    if (!self) {
        co_return;
    }
    co_await updateTray();
}

void DesktopShell::awaitExpectedConnection()
{
    m_awaitingConnection = true;
    m_expectedConnectionStarted = false;
    // Limits only the wait for an attempt to begin. The timer is not cancelled, so it tests the
    // flags when it fires: once connecting has been seen, the attempt may take longer than this
    // limit.
    QTimer::singleShot(m_timings.expectedConnectionWait, this, [this] {
        if (m_awaitingConnection && !m_expectedConnectionStarted) {
            giveUpExpectedConnection();
        }
    });
}

void DesktopShell::connectionNoLongerExpected()
{
    if (m_awaitingConnection) {
        giveUpExpectedConnection();
    }
}

// Returns true only when this change ended the wait without a connection; the caller then leaves
// window and tray to the restore already started. For example, disconnected, connecting, error
// gives false, false, true: the first disconnected is merely the starting state, as no attempt has
// been seen yet.
bool DesktopShell::followExpectedConnection(const std::optional<ConnectionView> &next)
{
    if (!m_awaitingConnection) {
        return false;
    }
    if (countsAsConnected(next)) {
        m_awaitingConnection = false;
    } else if (next && next->status == vpn::VpnStatus::connecting) {
        m_expectedConnectionStarted = true;
    } else if (m_expectedConnectionStarted) {
        giveUpExpectedConnection();
        return true;
    }
    return false;
}

void DesktopShell::giveUpExpectedConnection()
{
    // Cleared before the window is shown, so neither the timer nor a later change gives up a
    // second time.
    m_awaitingConnection = false;
    if (!m_quitting && m_tray) {
        core::startDetached(m_tray->restoreFromTray(), QStringLiteral("DesktopShell: show window"));
    }
}

bool DesktopShell::isConnected() const { return m_vpn && countsAsConnected(m_vpn->view()); }

void DesktopShell::onVpnChanged(const std::optional<ConnectionView> &previous,
                                const std::optional<ConnectionView> &next)
{
    // The quit takes the tunnel down itself, and that change must not bring a hidden window back.
    if (m_quitting) {
        return;
    }
    if (m_tray) {
        core::startDetached(m_tray->showStateToolTip(trayToolTipFor(next)), QStringLiteral("DesktopShell: tooltip"));
    }
    if (followExpectedConnection(next)) {
        return;
    }
    // While connected, closing has to stay with onWindowClose, which hides the window instead.
    if (countsAsConnected(next) && m_window) {
        core::startDetached(m_window->setPreventClose(true), QStringLiteral("DesktopShell: prevent close"));
    }
    // Only a step from connected to not connected is an ending. A drop that is being reconnected
    // still counts as connected, so it just refreshes the tray.
    if (!countsAsConnected(previous) || countsAsConnected(next)) {
        core::startDetached(updateTray(), QStringLiteral("DesktopShell: tray"));
    } else {
        core::startDetached(onConnectionEnded(), QStringLiteral("DesktopShell: connection ended"));
    }
}

QCoro::Task<> DesktopShell::onConnectionEnded()
{
    QPointer<DesktopShell> self(this);
    if (m_quitting || !m_window || !m_tray) {
        co_return;
    }
    std::optional<bool> visible;
    try {
        visible = co_await m_window->isVisible();
    } catch (const std::exception &error) {
        logSink(QStringLiteral("DesktopShell: window visibility: %1").arg(core::loggableErrorText(error)));
    }
    if (!self || !m_tray) {
        co_return;
    }
    // Without a connection there is no tray icon to reach a hidden window from.
    if (visible == false) {
        co_await m_tray->restoreFromTray();
    } else {
        co_await m_tray->setTrayVisible(false);
    }
}

QCoro::Task<> DesktopShell::updateTray()
{
    QPointer<DesktopShell> self(this);
    if (m_quitting || !m_window || !m_tray) {
        co_return;
    }
    const bool connected = isConnected();
    // Stays true when the query fails, so the icon is shown only for a window known to be hidden.
    bool visible = true;
    try {
        visible = co_await m_window->isVisible();
    } catch (const std::exception &error) {
        logSink(QStringLiteral("DesktopShell: window visibility: %1").arg(core::loggableErrorText(error)));
    }
    if (!self || !m_tray) {
        co_return;
    }
    co_await m_tray->setTrayVisible(connected && !visible);
}

QCoro::Task<> DesktopShell::onWindowClose()
{
    QPointer<DesktopShell> self(this);
    if (m_quitting || !m_window) {
        co_return;
    }
    auto preventClose =
        core::bestEffort(m_window->setPreventClose(true), QStringLiteral("DesktopShell: prevent close"));
    co_await std::move(preventClose);
    if (!self) {
        co_return;
    }
    // Read after the wait, so the choice between hiding and quitting follows the connection as it
    // is now.
    if (isConnected()) {
        co_await hideToTray();
    } else {
        co_await quitApp();
    }
}

QCoro::Task<> DesktopShell::hideToTray()
{
    QPointer<DesktopShell> self(this);
    if (!m_tray || !m_window) {
        co_return;
    }
    if (!co_await m_tray->isTrayAvailable()) {
        // Hidden without a tray icon the window could not be reached again.
        if (self && m_window) {
            auto minimize = core::bestEffort(m_window->minimize(), QStringLiteral("DesktopShell: minimise"));
            co_await std::move(minimize);
        }
        co_return;
    }
    if (!self || !m_window) {
        co_return;
    }
    auto hide = core::bestEffort(m_window->hide(), QStringLiteral("DesktopShell: hide window"));
    bool hidden = co_await std::move(hide);
    // Leaving the taskbar is tried only once the window is hidden, and its failure counts as a
    // failure to hide.
    if (hidden && self && m_window) {
        auto skip = core::bestEffort(m_window->setSkipTaskbar(true), QStringLiteral("DesktopShell: leave taskbar"));
        hidden = co_await std::move(skip);
    }
    if (!self) {
        co_return;
    }
    // The person asked to close, so a window that cannot be put away properly is quit.
    if (!hidden) {
        co_await quitApp();
        co_return;
    }
    // The icon comes last, when the window has gone and the icon is the way back to it.
    if (m_tray) {
        co_await m_tray->setTrayVisible(true);
    }
}

// Undoes hideToTray. Focus and restore both lead here and may follow one another; each step sets a
// fixed value, so a second run changes nothing.
QCoro::Task<> DesktopShell::onWindowBack()
{
    QPointer<DesktopShell> self(this);
    if (m_quitting || !m_window) {
        co_return;
    }
    auto intoTaskbar = core::bestEffort(m_window->setSkipTaskbar(false), QStringLiteral("DesktopShell: taskbar"));
    co_await std::move(intoTaskbar);
    if (self && m_tray) {
        co_await m_tray->setTrayVisible(false);
    }
}

// Shuts down in a fixed order: tunnel, tray, window. Failures on the way are logged or passed
// over, so the quit still reaches its end.
QCoro::Task<> DesktopShell::quitApp()
{
    QPointer<DesktopShell> self(this);
    if (m_quitting) {
        co_return;
    }
    // Set before the first wait, so that a second quit request returns early and onVpnChanged
    // ignores the disconnect below.
    m_quitting = true;

    if (m_vpn && m_vpn->status() && vpn::isActive(*m_vpn->status())) {
        // The tunnel goes down first, but a stop that hangs must not keep the app alive.
        auto disconnecting =
            engine::withTimeout(m_vpn->disconnect(), m_timings.quitDisconnectLimit, QStringLiteral("disconnect"));
        try {
            co_await std::move(disconnecting);
        } catch (...) {
            logSink(QStringLiteral("DesktopShell: quitting without a clean disconnect: %1")
                        .arg(core::loggableErrorText(std::current_exception())));
        }
        if (!self) {
            co_return;
        }
    }
    if (m_tray) {
        co_await m_tray->cleanupTray();
        if (!self) {
            co_return;
        }
    }
    // Becomes true only when closing was allowed again and the window was destroyed. With no
    // window, or when either step fails, endProcess is called instead.
    bool closed = false;
    if (m_window) {
        auto allowClose =
            core::bestEffort(m_window->setPreventClose(false), QStringLiteral("DesktopShell: allow closing"));
        closed = co_await std::move(allowClose);
        if (closed && self && m_window) {
            auto destroy = core::bestEffort(m_window->destroy(), QStringLiteral("DesktopShell: destroy window"));
            closed = co_await std::move(destroy);
        }
        if (!self) {
            // This object went away during the waits, so nothing after this could finish the quit.
            endProcess();
            co_return;
        }
    }
    if (!closed) {
        m_quitting = false;
        endProcess();
    }
}

} // namespace shell
