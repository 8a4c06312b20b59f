#include "app/servers/machine_ranking.h"

#include <algorithm>

namespace servers {

namespace {

bool isEligible(const VpsServer &machine)
{
    return machine.status && machine.role.toLower() != QLatin1String("inactive");
}

// Strict "comes before"; equal machines compare false both ways, so stable algorithms keep
// the backend's order among them.
bool ranksBefore(const VpsServer &a, const VpsServer &b)
{
    const int rankA = roleRank(a.role);
    const int rankB = roleRank(b.role);
    if (rankA != rankB) {
        return rankA < rankB;
    }
    return a.healthScore > b.healthScore;
}

} // namespace

int roleRank(const QString &role)
{
    const QString lower = role.toLower();
    if (lower == QLatin1String("primary")) {
        return 0;
    }
    if (lower == QLatin1String("secondary")) {
        return 1;
    }
    return 2;
}

QList<VpsServer> eligibleVpsServers(const VpsGroup &group)
{
    QList<VpsServer> eligible;
    std::copy_if(group.vpsServers.cbegin(), group.vpsServers.cend(), std::back_inserter(eligible), isEligible);
    std::stable_sort(eligible.begin(), eligible.end(), ranksBefore);
    return eligible;
}

std::optional<VpsServer> bestVpsServer(const VpsGroup &group)
{
    // The first minimum is what a stable sort would put first, without sorting the rest.
    const VpsServer *best = nullptr;
    for (const VpsServer &machine : group.vpsServers) {
        if (isEligible(machine) && (best == nullptr || ranksBefore(machine, *best))) {
            best = &machine;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    return *best;
}

} // namespace servers
