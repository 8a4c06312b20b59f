#pragma once

#include "tunneld/kernel_routes.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tunneld {

// Sends the peers' allowed networks through the tunnel interface: a default route lives in a
// routing table of its own, chosen by a rule ahead of the main table for every packet that the
// tunnel's own socket did not mark, so the encrypted packets still leave by the underlay;
// narrower networks get plain routes on the interface. The tunnel's table also holds a copy of
// the local networks' own subnets (the routes the kernel made for this machine's addresses), so
// printers and file shares stay reachable; no other route of the main table is consulted, so a
// route through a gateway that the local network hands out (a rogue 0.0.0.0/1) never wins over
// the tunnel. The routes on the tunnel vanish with the interface; the rest, and the rules, are
// removed by removeRules.
class TunnelRoutes final {
public:
    // The `ip -batch` lines that add them, one list per address family (IPv6 only where the
    // machine has IPv6), so that each family takes a single run of ip.
    struct Commands {
        QStringList ipv4;
        QStringList ipv6;
    };
    // `onLink` are the local networks' routes to copy (onLinkRoutes), of either family.
    [[nodiscard]] static Commands commands(const QString &interfaceName, const QStringList &allowedNetworks,
                                           const QList<OnLinkRoute> &onLink);
    // The main table's routes that the kernel made for this machine's own addresses, of both
    // families (IPv6 only where the machine has it).
    [[nodiscard]] static QList<OnLinkRoute> onLinkRoutes();
    // Removes this helper's rules and empties its routing table (and touches nothing else);
    // succeeds when none are there.
    static void removeRules();
};

} // namespace tunneld
