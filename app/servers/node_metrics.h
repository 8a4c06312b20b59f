#pragma once

#include "app/servers/sub_server.h"

#include <QString>

// Values derived from one node that the fastest pick and the latency probes use.
namespace servers {

// The highest health score among the node's primary machines (role exactly "primary"), or
// among all its machines when none is primary; 0 for a node without machines. Unlike
// eligibleVpsServers this counts every machine the parse kept, "inactive" ones included.
[[nodiscard]] qint64 locationScore(const SubServer &node);

// The address the latency probes use: the best machine's domain, else its ip, as a bare
// host; "" when the node has no eligible machine.
[[nodiscard]] QString probeHost(const SubServer &node);

} // namespace servers
