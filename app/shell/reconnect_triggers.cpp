/*
 * Turns power and connectivity events into reconnect requests. Each channel's event signal is
 * filtered by name and passed with its reason to reconnectIfConnected, which asks the target for
 * the state at that moment before it calls reconnect. The target is a pair of callbacks, so the
 * triggers themselves know nothing of the graph.
 */
#include "app/shell/reconnect_triggers.h"

#include "app/core/detached_task.h"
#include "app/core/state_graph.h"
#include "app/vpn/vpn_controller.h"
#include "engine/channel.h"
#include "engine/channels/connectivity_channel.h"
#include "engine/channels/power_channel.h"

namespace shell {

ReconnectTarget reconnectTargetOf(core::StateGraph &graph)
{
    return ReconnectTarget{
        .state = [&graph]() -> std::optional<vpn::VpnState> {
            // Looked up on each call, so a controller that appears or goes after the target was
            // made is noticed. The graph is held by reference and must outlive the target.
            return graph.contains<vpn::VpnController>() ? vpn::vpnProvider(graph).state() : std::nullopt;
        },
        .reconnect =
            [&graph](vpn::ReconnectReason reason) {
                if (graph.contains<vpn::VpnController>()) {
                    core::startDetached(vpn::vpnProvider(graph).reconnect(reason), QStringLiteral("reconnect"));
                }
            },
    };
}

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
    // A target without a state callback counts as having no connection. A state that is connected
    // but has isReconnecting set is skipped too, so a wake-up followed by a network change does
    // not start a second reconnect once the first shows in the state.
    const std::optional<vpn::VpnState> state = m_target.state ? m_target.state() : std::nullopt;
    if (state && state->status == vpn::VpnStatus::connected && !state->isReconnecting && m_target.reconnect) {
        m_target.reconnect(reason);
    }
}

} // namespace shell
