#pragma once

#include "tunneld/kill_switch.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>

namespace tunneld {

// What the guard of one tunnel keeps from leaving outside it.
struct LeakGuardPlan {
    // The tunnel interface, its endpoints and the addresses the client must reach (the backend's):
    // these always pass.
    BlockOpenings openings;
    // The tunnel has no IPv6 address: IPv6 leaves by the tunnel or not at all.
    bool blockIpv6 = false;
    // The tunnel's DNS servers: while there are any, DNS (port 53, UDP and TCP) goes only to
    // them or through the tunnel.
    QList<QHostAddress> dnsServers;

    [[nodiscard]] bool guardsAnything() const { return blockIpv6 || !dnsServers.isEmpty(); }
};

// The plan for a tunnel: its interface addresses and DNS entries as the configuration writes
// them (an entry that is not an address is a search domain).
[[nodiscard]] LeakGuardPlan planLeakGuard(BlockOpenings openings, const QStringList &interfaceAddresses,
                                          const QStringList &dnsEntries);

// Guards every tunnel, whether or not the kill switch is on: a tunnel that carries IPv4 alone
// would let IPv6 go around it, and a lookup sent to the local network's resolver would tell it
// every name the user visits. An nftables table of the helper's own drops such packets going
// out or forwarded; it exists while the tunnel does and a helper that ended without removing
// it removes it at its next start.
class LeakGuard final {
public:
    // Installs the guard for `plan`, replacing an earlier one, or removes it when the plan
    // guards nothing. Throws TunnelError.
    static void engage(const LeakGuardPlan &plan);
    // Removes it; succeeds when there is none. Throws TunnelError.
    static void release();
    [[nodiscard]] static bool isEngaged();
    // The nft input that installs it (one replacing transaction).
    [[nodiscard]] static QByteArray ruleset(const LeakGuardPlan &plan);
};

} // namespace tunneld
