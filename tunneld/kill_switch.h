#pragma once

#include "tunneld/tunnel_plan.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

namespace tunneld {

// What the block lets through besides loopback, DHCP and IPv6 neighbour discovery: the tunnel
// interface, the encrypted packets to and from the tunnel's endpoints, and addresses the client
// must still reach while it blocks (the backend's, for the next configuration).
struct BlockOpenings {
    QString interfaceName;
    QList<ResolvedEndpoint> endpoints;
    QList<QHostAddress> allowedAddresses;

    friend bool operator==(const BlockOpenings &, const BlockOpenings &) = default;
};

// The kill switch: an nftables table of the helper's own that drops every packet in, out or
// forwarded (containers, virtual machines) except its openings. It outlives the tunnel on
// purpose: a tunnel that drops, a failed attempt or a restarted helper leave the block in place
// until the user ends the protection.
class KillSwitch final {
public:
    // Installs the block, or replaces an earlier one in a single step. Throws TunnelError.
    static void engage(const BlockOpenings &openings);
    // Removes the table as a whole; succeeds when there is none.
    static void release();
    [[nodiscard]] static bool isEngaged();
    // The nft input that installs the block (one replacing transaction).
    [[nodiscard]] static QByteArray ruleset(const BlockOpenings &openings);
};

} // namespace tunneld
