/*
 * Ranks the nodes of a server list by locationScore and chooses among them. nodesByScore produces
 * the ranking, and both pickFastest and nextFastest read their answer from its front.
 * keepMachineInUse then takes a pick and may replace it with a node that already holds the machine
 * in use. Positions are indices into the list passed in, so they mean nothing for another or
 * reloaded list.
 */
#include "app/servers/fastest_pick.h"

#include "app/servers/node_metrics.h"

#include <algorithm>

namespace servers {

QList<ScoredNode> nodesByScore(const QList<Server> &servers)
{
    QList<ScoredNode> entries;
    for (int a = 0; a < servers.size(); ++a) {
        const QList<SubServer> &nodes = servers.at(a).subServers;
        for (int d = 0; d < nodes.size(); ++d) {
            if (nodes.at(d).status) {
                entries.append(ScoredNode{.score = locationScore(nodes.at(d)), .position = {a, d}});
            }
        }
    }
    // Without this fallback a list whose nodes are all inactive would yield no pick at all.
    if (entries.isEmpty()) {
        for (int a = 0; a < servers.size(); ++a) {
            for (int d = 0; d < servers.at(a).subServers.size(); ++d) {
                entries.append(ScoredNode{.score = 0, .position = {a, d}});
            }
        }
    }
    // The stable sort is what keeps ties in list order: scores 5, 9, 9 at (0,0), (0,1), (1,0) come
    // out as (0,1), (1,0), (0,0).
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ScoredNode &x, const ScoredNode &y) { return x.score > y.score; });
    return entries;
}

std::optional<ScoredNode> pickFastest(const QList<Server> &servers)
{
    const QList<ScoredNode> entries = nodesByScore(servers);
    if (entries.isEmpty()) {
        return std::nullopt;
    }
    return entries.first();
}

std::optional<NodePosition> nextFastest(const QList<Server> &servers, bool fastestSelected, NodePosition current)
{
    const QList<ScoredNode> entries = nodesByScore(servers);
    if (entries.isEmpty()) {
        return std::nullopt;
    }
    // With A at 90, B at 80 and C at 70, a request on A gives B and the next one gives A again. If
    // `current` is the sole node, the search finds nothing and the first entry is returned.
    if (fastestSelected) {
        const auto other = std::find_if(entries.cbegin(), entries.cend(),
                                        [current](const ScoredNode &entry) { return entry.position != current; });
        if (other != entries.cend()) {
            return other->position;
        }
    }
    return entries.first().position;
}

NodePosition keepMachineInUse(const QList<Server> &servers, const ScoredNode &picked,
                              const std::optional<VpsServer> &machineInUse)
{
    NodePosition result = picked.position;
    if (!machineInUse || machineInUse->id <= 0) {
        return result;
    }
    const qint64 machineId = machineInUse->id;
    for (int a = 0; a < servers.size(); ++a) {
        const QList<SubServer> &nodes = servers.at(a).subServers;
        for (int d = 0; d < nodes.size(); ++d) {
            const SubServer &node = nodes.at(d);
            if (!node.status) {
                continue;
            }
            const QList<VpsServer> &machines = node.vpsGroup.vpsServers;
            const bool holdsMachine = std::any_of(machines.cbegin(), machines.cend(),
                                                  [machineId](const VpsServer &m) { return m.id == machineId; });
            // Equal scores count as good enough, which avoids a needless move: with a pick at 90,
            // a node holding the machine is kept at 90 but not at 89.
            if (holdsMachine && locationScore(node) >= picked.score) {
                result = NodePosition{a, d};
            }
        }
    }
    return result;
}

} // namespace servers
