#include "app/account/vpn_shutdown.h"

#include "app/shell/app_context.h"
#include "app/vpn/wireguard_tunnel.h"
#include "engine/channel_names.h"
#include "engine/plugin_registry.h"

#include <stdexcept>

namespace account {

QCoro::Task<> stopTunnel(shell::StateGraph &)
{
    shell::AppContext *context = shell::AppContext::current();
    engine::Channel *channel =
        context ? context->plugins().channel(QLatin1String(engine::channels::kWireGuard)) : nullptr;
    if (!channel) {
        throw std::runtime_error("the tunnel plug-in is not registered");
    }
    vpn::WireGuardTunnel tunnel(*channel);
    co_await tunnel.stop();
}

QCoro::Task<> disconnectVpn(shell::StateGraph &graph) { return stopTunnel(graph); }

} // namespace account
