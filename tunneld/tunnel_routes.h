#pragma once

#include <QString>
#include <QStringList>

namespace tunneld {

// Sends the peers' allowed networks through the tunnel interface the way wg-quick does: a
// default route lives in a routing table of its own, chosen by a rule for every packet that
// the tunnel's own socket did not mark, so the encrypted packets still leave by the underlay;
// narrower networks get plain routes on the interface. Routes vanish with the interface; the
// rules are removed by removeRules.
class TunnelRoutes final {
public:
    // The `ip -batch` lines that add them, one list per address family (IPv6 only where the
    // machine has IPv6), so that each family takes a single run of ip.
    struct Commands {
        QStringList ipv4;
        QStringList ipv6;
    };
    [[nodiscard]] static Commands commands(const QString &interfaceName, const QStringList &allowedNetworks);
    // Removes this helper's rules (and only those); succeeds when none are there.
    static void removeRules();
};

} // namespace tunneld
