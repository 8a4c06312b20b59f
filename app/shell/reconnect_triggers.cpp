#include "app/shell/reconnect_triggers.h"

#include "engine/channel.h"
#include "engine/channels/connectivity_channel.h"
#include "engine/channels/power_channel.h"

namespace shell {

ReconnectTriggers::ReconnectTriggers(engine::Channel &power, engine::Channel &connectivity, ReconnectTarget target,
                                     QObject *parent)
    : QObject(parent), m_target(std::move(target))
{
    connect(&power, &engine::Channel::event, this, [this](const QString &name, const QVariantMap &) {
        if (name == engine::channels::power::kResumedEvent) {
            reconnectIfConnected(vpn::ReconnectReason::wokeFromSleep);
        }
    });
    connect(&connectivity, &engine::Channel::event, this, [this](const QString &name, const QVariantMap &) {
        if (name == engine::channels::connectivity::kUnderlayChangedEvent) {
            reconnectIfConnected(vpn::ReconnectReason::networkChanged);
        }
    });
}

void ReconnectTriggers::reconnectIfConnected(vpn::ReconnectReason reason)
{
    const std::optional<vpn::VpnState> state = m_target.state ? m_target.state() : std::nullopt;
    if (state && state->status == vpn::VpnStatus::connected && !state->isReconnecting && m_target.reconnect) {
        m_target.reconnect(reason);
    }
}

} // namespace shell
