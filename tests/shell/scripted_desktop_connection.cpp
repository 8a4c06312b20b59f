/*
 * Plays a desktop connection from a script: every change goes through setView(), which stores the
 * new view and then emits the old and new ones. disconnect() uses the same path, so listeners see
 * its steps just as they see states set by a test.
 */
#include "scripted_desktop_connection.h"

#include <QPointer>

namespace desktoptest {

ScriptedDesktopConnection::ScriptedDesktopConnection(Behaviour behaviour, QObject *parent)
    : shell::DesktopConnection(parent), m_behaviour(behaviour)
{
}

void ScriptedDesktopConnection::setStatus(std::optional<vpn::VpnStatus> status)
{
    setView(status ? std::optional(shell::ConnectionView{.status = *status,
                                                         .isReconnecting = false,
                                                         .isBlocking = false,
                                                         .location = std::nullopt,
                                                         .errorMessage = std::nullopt})
                   : std::nullopt);
}

void ScriptedDesktopConnection::setView(std::optional<shell::ConnectionView> view)
{
    // Stored before the signal, so a slot that calls view() gets the new value. The signal is
    // emitted even when nothing differs.
    const std::optional<shell::ConnectionView> previous = std::exchange(m_view, view);
    emit changed(previous, view);
}

void ScriptedDesktopConnection::record(const QString &event)
{
    m_events.append(event);
    emit eventRecorded(event);
}

QCoro::Task<> ScriptedDesktopConnection::disconnect()
{
    QPointer<ScriptedDesktopConnection> self(this);
    record(QStringLiteral("disconnect started"));
    setStatus(vpn::VpnStatus::disconnecting);
    if (m_behaviour.stopHangs) {
        // The copy lives in the coroutine, so the wait does not depend on this object's member.
        const engine::SharedCompletion<> never = m_neverStops;
        co_await never.wait();
    }
    co_await engine::sleep(m_behaviour.stopDelay);
    // The connection may have been destroyed during the sleep, and its members must not be touched
    // then.
    if (!self) {
        co_return;
    }
    record(QStringLiteral("tunnel stopped"));
    setStatus(vpn::VpnStatus::disconnected);
}

} // namespace desktoptest
