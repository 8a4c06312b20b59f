/*
 * Finds where a known machine sits in the loaded lists by walking locations, nodes and machines in
 * order and stopping at the first match.
 */
#include "app/servers/machine_lookup.h"

#include <algorithm>

namespace servers {

namespace {

bool matches(const VpsServer &wanted, const VpsServer &candidate)
{
    // Without the emptiness tests, two machines that both lack a domain or an ip would count as
    // the same one.
    return candidate.id == wanted.id || (!wanted.domain.isEmpty() && candidate.domain == wanted.domain)
           || (!wanted.ip.isEmpty() && candidate.ip == wanted.ip);
}

} // namespace

std::optional<LocatedNode> findNodeForMachine(const HomeState &state, const VpsServer &machine)
{
    const std::pair<const QList<Server> *, bool> lists[] = {{&state.servers, false}, {&state.dedicatedServers, true}};
    for (const auto &[list, dedicated] : lists) {
        for (int a = 0; a < list->size(); ++a) {
            const QList<SubServer> &nodes = list->at(a).subServers;
            for (int d = 0; d < nodes.size(); ++d) {
                const QList<VpsServer> &machines = nodes.at(d).vpsGroup.vpsServers;
                if (std::any_of(machines.cbegin(), machines.cend(),
                                [&machine](const VpsServer &candidate) { return matches(machine, candidate); })) {
                    // The position is a location index and a node index within it; it means
                    // nothing without the dedicated flag, which names the list, and holds only for
                    // the state searched.
                    return LocatedNode{.position = {a, d}, .dedicated = dedicated};
                }
            }
        }
    }
    return std::nullopt;
}

} // namespace servers
