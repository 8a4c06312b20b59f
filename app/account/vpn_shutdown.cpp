/*
 * Reports whether the VPN is up and takes it down, using the controller or repository only if the
 * graph already holds it. Without one, the status counts as inactive and both stop functions go
 * straight to the plug-in channel.
 */
#include "app/account/vpn_shutdown.h"

#include "app/core/app_context.h"
#include "app/core/state_graph.h"
#include "app/vpn/vpn_controller.h"
#include "app/vpn/vpn_repository.h"
#include "app/vpn/wireguard_tunnel.h"
#include "engine/channel_names.h"
#include "engine/plugin_registry.h"

#include <stdexcept>

namespace account {

namespace {

QCoro::Task<> stopThroughChannel()
{
    core::AppContext *context = core::AppContext::current();
    engine::Channel *channel =
        context ? context->plugins().channel(QLatin1String(engine::channels::kWireGuard)) : nullptr;
    // Thrown inside a coroutine, so the caller meets it when awaiting the task, not at the call.
    if (!channel) {
        throw std::runtime_error("the tunnel plug-in is not registered");
    }
    // Lives in the coroutine frame and so outlasts the await on stop().
    vpn::WireGuardTunnel tunnel(*channel);
    co_await tunnel.stop();
}

} // namespace

bool isVpnActive(core::StateGraph &graph)
{
    if (!graph.contains<vpn::VpnController>()) {
        return false;
    }
    const std::optional<vpn::VpnState> &state = vpn::vpnProvider(graph).state();
    // No state yet counts as inactive.
    return state && state->isActive();
}

QCoro::Task<> disconnectVpn(core::StateGraph &graph)
{
    if (graph.contains<vpn::VpnController>()) {
        return vpn::vpnProvider(graph).disconnect();
    }
    return stopThroughChannel();
}

QCoro::Task<> stopTunnel(core::StateGraph &graph)
{
    if (graph.contains<vpn::VpnRepository>()) {
        return vpn::vpnRepositoryProvider(graph).disconnectTunnel();
    }
    return stopThroughChannel();
}

} // namespace account
