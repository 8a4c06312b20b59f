/*
 * Plays a VPN link from a script, publishing a bare status instead of a whole view. disconnect()
 * records its start, publishes disconnecting, and after the delay records the stop and publishes
 * disconnected.
 */
#include "scripted_vpn_link.h"

#include <QPointer>

namespace desktoptest {

ScriptedVpnLink::ScriptedVpnLink(Behaviour behaviour, QObject *parent) : shell::VpnLink(parent), m_behaviour(behaviour)
{
}

void ScriptedVpnLink::setStatus(std::optional<vpn::VpnStatus> status)
{
    const std::optional<vpn::VpnStatus> previous = std::exchange(m_status, status);
    emit changed(previous, status);
}

void ScriptedVpnLink::record(const QString &event)
{
    m_events.append(event);
    emit eventRecorded(event);
}

QCoro::Task<> ScriptedVpnLink::disconnect()
{
    QPointer<ScriptedVpnLink> self(this);
    record(QStringLiteral("disconnect started"));
    setStatus(vpn::VpnStatus::disconnecting);
    if (m_behaviour.stopHangs) {
        const engine::SharedCompletion<> never = m_neverStops;
        co_await never.wait();
    }
    co_await engine::sleep(m_behaviour.stopDelay);
    // The link may be gone after the sleep, so the guard comes before record() and setStatus() use
    // its members.
    if (!self) {
        co_return;
    }
    record(QStringLiteral("tunnel stopped"));
    setStatus(vpn::VpnStatus::disconnected);
}

} // namespace desktoptest
