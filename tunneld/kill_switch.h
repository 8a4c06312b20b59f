#pragma once

#include "tunneld/tunnel_plan.h"

#include <QList>
#include <QString>

namespace tunneld {

// The kill switch: an nftables table of the helper's own that drops every packet in or out
// except on loopback, on the tunnel interface, and the tunnel's own packets to and from its
// endpoints. It outlives the tunnel on purpose: a tunnel that drops leaves the block in place
// until the user connects again or disconnects.
class KillSwitch final {
public:
    // Installs the block, or replaces an earlier one in a single step. Throws TunnelError.
    static void engage(const QString &interfaceName, const QList<ResolvedEndpoint> &endpoints);
    // Removes the table as a whole; succeeds when there is none.
    static void release();
    [[nodiscard]] static bool isEngaged();
};

} // namespace tunneld
