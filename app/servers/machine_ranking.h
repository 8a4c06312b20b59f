#pragma once

#include "app/servers/vps_group.h"

#include <QList>
#include <QString>

#include <optional>

// The order in which the machines of one group are tried and shown.
namespace servers {

// "primary" ranks 0, "secondary" 1, anything else 2 (any letter case).
[[nodiscard]] int roleRank(const QString &role);

// The machines that may be used (status true, role not "inactive" in any letter case),
// by role rank, then by health score, highest first; ties keep the backend's order.
[[nodiscard]] QList<VpsServer> eligibleVpsServers(const VpsGroup &group);

// The first of eligibleVpsServers, or none.
[[nodiscard]] std::optional<VpsServer> bestVpsServer(const VpsGroup &group);

} // namespace servers
