/*
 * Works out a node's score and its probe address afresh from the machine list on each call.
 */
#include "app/servers/node_metrics.h"

#include "app/servers/host_normalisation.h"
#include "app/servers/machine_ranking.h"

#include <algorithm>

namespace servers {

qint64 locationScore(const SubServer &node)
{
    const QList<VpsServer> &machines = node.vpsGroup.vpsServers;
    const bool hasPrimary = std::any_of(machines.cbegin(), machines.cend(), [](const VpsServer &machine) {
        return machine.role == QLatin1String("primary");
    });
    qint64 score = 0;
    bool first = true;
    for (const VpsServer &machine : machines) {
        // One primary is enough to shut out the rest: a primary at 10 beside another role at 90
        // scores 10.
        if (hasPrimary && machine.role != QLatin1String("primary")) {
            continue;
        }
        // The first counted machine sets the score outright, so negative scores survive: -5 and -3
        // give -3, not the initial 0.
        score = first ? machine.healthScore : std::max(score, machine.healthScore);
        first = false;
    }
    return score;
}

QString probeHost(const SubServer &node)
{
    const std::optional<VpsServer> best = bestVpsServer(node.vpsGroup);
    if (!best) {
        return QString();
    }
    return normaliseHost(best->domain.isEmpty() ? best->ip : best->domain);
}

} // namespace servers
