/*
 * Each entry point asks the graph with contains() which layer exists and hands the stop to that
 * layer's own procedure. With none there, a short-lived WireGuardTunnel sends the plug-in's stop
 * over the channel, so a tunnel this run never looked at can still be taken down.
 */
#include "app/vpn/vpn_shutdown.h"

#include "app/core/state_graph.h"
#include "app/vpn/vpn_controller.h"
#include "app/vpn/vpn_repository.h"
#include "app/vpn/wireguard_tunnel.h"
#include "engine/channel_names.h"
#include "engine/plugin_registry.h"

namespace vpn {

namespace {

QCoro::Task<> stopThroughChannel(engine::Channel *channel, QString providerBundleIdentifier)
{
    // As a local of the coroutine the tunnel stays alive across the co_await; returning the stop's
    // task unawaited would destroy it first.
    WireGuardTunnel tunnel(*channel, std::move(providerBundleIdentifier));
    co_await tunnel.stop();
}

QCoro::Task<> stopThroughChannel(core::StateGraph &graph)
{
    return stopThroughChannel(graph.plugins().channel(QLatin1String(engine::channels::kWireGuard)),
                              graph.config().tunnelBundleIdentifier);
}

} // namespace

bool isVpnActive(core::StateGraph &graph)
{
    if (!graph.contains<VpnController>()) {
        return false;
    }
    const std::optional<VpnState> &state = vpnProvider(graph).state();
    return state && state->isActive();
}

QCoro::Task<> disconnectVpn(core::StateGraph &graph)
{
    if (graph.contains<VpnController>()) {
        return vpnProvider(graph).disconnect();
    }
    return stopThroughChannel(graph);
}

QCoro::Task<> stopTunnel(core::StateGraph &graph)
{
    if (graph.contains<VpnRepository>()) {
        return vpnRepositoryProvider(graph).disconnectTunnel(BlockAfterStop::lift);
    }
    return stopThroughChannel(graph);
}

} // namespace vpn
