#pragma once

#include "plugins/wireguard/wireguard_config.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

namespace tunneld {

// Where a peer's encrypted packets go, with its host name already resolved.
struct ResolvedEndpoint {
    QHostAddress address;
    quint16 port = 0;
};

// A checked configuration, ready to apply: the parsed text and one resolved endpoint per peer
// (same order as config.peers).
struct TunnelPlan {
    plugins::wireguard::WgQuickConfig config;
    QList<ResolvedEndpoint> endpoints;
};

// The mark of the tunnel's own packets and the routing table that carries a default route
// through the tunnel: a number of the helper's own, so that it never meets the table of an
// administrator's wg-quick tunnel (51820).
inline constexpr int kTunnelRoutingTable = 52180;

// The most peers a configuration may have.
inline constexpr qsizetype kMaxPeers = 8;

// Reads a configuration text as the client sends it, without its command keys (PreUp, PostUp,
// PreDown, PostDown, SaveConfig). Throws TunnelError with the configuration's problem (never
// its keys), also for more than kMaxPeers peers. Resolves nothing.
[[nodiscard]] plugins::wireguard::WgQuickConfig readTunnelConfig(const QString &wgQuickConfig);

// readTunnelConfig, then the endpoints resolved. Throws TunnelError as readTunnelConfig does,
// and when a host name cannot be resolved.
[[nodiscard]] TunnelPlan planTunnel(const QString &wgQuickConfig);

// The text `wg setconf` takes for the plan: keys, endpoints, allowed networks, the mark and each
// peer's keepalive (25 s where the configuration names none). Everything wg does not apply
// itself (addresses, DNS, MTU) is left out. Applied to an interface that is already up, the
// keepalive goes out at once and starts the first handshake without waiting for traffic.
// Holds the private key: hand it over through a pipe, never a file.
[[nodiscard]] QByteArray setconfText(const TunnelPlan &plan);

} // namespace tunneld
