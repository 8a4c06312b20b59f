/*
 * Builds the ordered list of machines for a connect attempt, starting from the node that holds the
 * preferred machine. findNodeHolding locates that node, and connectionCandidates then widens the
 * search step by step: same node, same location, other locations. Every machine passes through
 * CandidateList, which fixes the order by first arrival, so a machine met again in a later step
 * keeps its earlier place.
 */
#include "app/servers/connection_candidates.h"

#include "app/servers/machine_ranking.h"

#include <QSet>

#include <algorithm>

namespace servers {

namespace {

// `list` points into the HomeState that was searched, so a HomeNode is valid only while that state
// lives unchanged.
struct HomeNode {
    const QList<Server> *list = nullptr;
    int serverIndex = 0;
    int nodeIndex = 0;
};

// The shared list is searched before the dedicated one, and the first match wins. Node and
// location status are not looked at here.
std::optional<HomeNode> findNodeHolding(const HomeState &state, qint64 vpsId)
{
    for (const QList<Server> *list : {&state.servers, &state.dedicatedServers}) {
        for (int a = 0; a < list->size(); ++a) {
            const QList<SubServer> &nodes = list->at(a).subServers;
            for (int d = 0; d < nodes.size(); ++d) {
                const QList<VpsServer> &machines = nodes.at(d).vpsGroup.vpsServers;
                if (std::any_of(machines.cbegin(), machines.cend(),
                                [vpsId](const VpsServer &machine) { return machine.id == vpsId; })) {
                    return HomeNode{list, a, d};
                }
            }
        }
    }
    return std::nullopt;
}

class CandidateList final {
public:
    void add(const VpsServer &machine)
    {
        if (machine.id > 0 && !m_seen.contains(machine.id)) {
            m_seen.insert(machine.id);
            m_machines.append(machine);
        }
    }

    void addAll(const QList<VpsServer> &machines)
    {
        for (const VpsServer &machine : machines) {
            add(machine);
        }
    }

    [[nodiscard]] QList<VpsServer> take() { return std::move(m_machines); }

private:
    QSet<qint64> m_seen;
    QList<VpsServer> m_machines;
};

} // namespace

QList<VpsServer> connectionCandidates(const HomeState &state, qint64 preferredVpsId, const QString &preferredDomain)
{
    CandidateList candidates;
    const std::optional<HomeNode> home = findNodeHolding(state, preferredVpsId);
    if (!home) {
        VpsServer standIn;
        standIn.id = preferredVpsId;
        standIn.domain = preferredDomain;
        candidates.add(standIn);
        return candidates.take();
    }

    const Server &homeLocation = home->list->at(home->serverIndex);
    const SubServer &homeNode = homeLocation.subServers.at(home->nodeIndex);
    const QList<VpsServer> &homeMachines = homeNode.vpsGroup.vpsServers;
    // Added before the ranking is asked, so the preferred machine comes first even if
    // eligibleVpsServers would leave it out. The find_if result can be dereferenced because
    // findNodeHolding matched this id in this same node.
    candidates.add(*std::find_if(homeMachines.cbegin(), homeMachines.cend(),
                                 [preferredVpsId](const VpsServer &machine) { return machine.id == preferredVpsId; }));
    candidates.addAll(eligibleVpsServers(homeNode.vpsGroup));

    for (int d = 0; d < homeLocation.subServers.size(); ++d) {
        const SubServer &node = homeLocation.subServers.at(d);
        if (d != home->nodeIndex && node.status) {
            candidates.addAll(eligibleVpsServers(node.vpsGroup));
        }
    }

    for (int a = 0; a < home->list->size(); ++a) {
        const Server &location = home->list->at(a);
        if (a == home->serverIndex || !location.status || location.type != homeLocation.type) {
            continue;
        }
        for (const SubServer &node : location.subServers) {
            if (!node.status) {
                continue;
            }
            // A node without a best machine does not end the search: the next active node of the
            // location gets its turn. The break limits each other location to one machine.
            if (const std::optional<VpsServer> best = bestVpsServer(node.vpsGroup)) {
                candidates.add(*best);
                break;
            }
        }
    }
    return candidates.take();
}

} // namespace servers
