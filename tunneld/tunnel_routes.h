#pragma once

#include <QByteArray>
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
    // `onLinkIpv4` and `onLinkIpv6` are `ip route show` lines of the main table's on-link
    // routes (onLinkRoutes); lines that are not plain on-link routes are left out.
    [[nodiscard]] static Commands commands(const QString &interfaceName, const QStringList &allowedNetworks,
                                           const QByteArray &onLinkIpv4, const QByteArray &onLinkIpv6);
    // The main table's routes that the kernel made for this machine's own addresses, as
    // `ip route show` prints them.
    [[nodiscard]] static QByteArray onLinkRoutes(bool ipv6);
    // Removes this helper's rules and empties its routing table (and touches nothing else);
    // succeeds when none are there.
    static void removeRules();
};

} // namespace tunneld
