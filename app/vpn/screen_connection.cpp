/*
 * Adapts the VPN controller to the function table that screens use. The functions hold just a
 * pointer to the graph and reach the controller through it when called, so the table stays usable
 * after a controller is replaced. State leaves as a copied snapshot, with a separate signal that
 * it changed; commands hand the controller's coroutine back to the caller.
 */
#include "app/vpn/screen_connection.h"

#include "app/core/followed_container.h"
#include "app/vpn/vpn_controller.h"

namespace vpn {

namespace {

// The controller is looked up on every use: sign-out discards it and the next use builds a
// fresh one, while the screens' services live on.
QCoro::Task<> connectThrough(core::StateGraph *graph, QString serverAddress, qint64 vpsId)
{
    VpnController &controller = vpnProvider(*graph);
    // Without a state the fallback only avoids reading an empty optional: the controller's
    // connect() then returns before it starts anything.
    const VpnProtocol protocol = controller.state() ? controller.state()->protocol : VpnProtocol::wireguard;
    auto connecting = controller.connect(protocol, std::move(serverAddress), vpsId);
    co_await std::move(connecting);
}

} // namespace

ScreenConnection screenConnectionFor(core::StateGraph &graph)
{
    // The lambdas copy this pointer, so the graph must outlive the returned value and all its
    // copies.
    core::StateGraph *const owner = &graph;
    return ScreenConnection{
        .snapshot = [owner]() -> std::optional<ConnectionSnapshot> {
            const std::optional<VpnState> &state = vpnProvider(*owner).state();
            if (!state) {
                return std::nullopt;
            }
            return ConnectionSnapshot{.status = state->status,
                                      .currentIp = state->currentIp,
                                      .currentServer = state->currentServer,
                                      .connectedTime = state->connectedTime,
                                      .isGettingConfig = state->isGettingConfig,
                                      .isBlocking = state->isBlocking,
                                      .errorMessage = state->errorMessage,
                                      .isReconnecting = state->isReconnecting,
                                      .signInOpenUntil = state->signInOpenUntil};
        },
        .listen =
            [owner](QObject *context, std::function<void()> changed) {
                // Both states are dropped, so a listener calls snapshot() for the new values. A
                // change in a field the snapshot lacks, such as bytesIn, also calls back, with an
                // equal snapshot.
                core::followState<VpnController>(
                    *owner, context,
                    [changed = std::move(changed)](const std::optional<VpnState> &, const std::optional<VpnState> &) {
                        changed();
                    });
            },
        .connect = [owner](QString serverAddress,
                           qint64 vpsId) { return connectThrough(owner, std::move(serverAddress), vpsId); },
        .disconnect = [owner] { return vpnProvider(*owner).disconnect(BlockAfterStop::lift); },
        .disconnectForMove = [owner] { return vpnProvider(*owner).disconnect(BlockAfterStop::keep); },
        .startStatusPolling = [owner] { return vpnProvider(*owner).startStatusPolling(); },
        .syncStatusOnce = [owner] { return vpnProvider(*owner).syncStatusOnce(); },
        .openForSignIn = [owner] { return vpnProvider(*owner).openForSignIn(); },
    };
}

} // namespace vpn
