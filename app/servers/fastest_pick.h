#pragma once

#include "app/servers/server.h"

#include <QList>

#include <optional>

// How the fastest node of the shared list is chosen, re-chosen on a second request, and kept
// when the machine in use is still as good as the best one.
namespace servers {

struct NodePosition {
    int serverIndex = 0;
    int nodeIndex = 0;

    friend bool operator==(const NodePosition &, const NodePosition &) = default;
};

struct ScoredNode {
    qint64 score = 0;
    NodePosition position;

    friend bool operator==(const ScoredNode &, const ScoredNode &) = default;
};

// Every active node (status true) with its locationScore, best first, ties in list order.
// When no node is active, every node with score 0, in list order.
[[nodiscard]] QList<ScoredNode> nodesByScore(const QList<Server> &servers);

// The first of nodesByScore, or none for a list without nodes.
[[nodiscard]] std::optional<ScoredNode> pickFastest(const QList<Server> &servers);

// The node a "select fastest" request lands on. When the fastest rule already chose
// `current`, the request moves on to the best node other than `current`, so asking again
// rotates. None for a list without nodes.
[[nodiscard]] std::optional<NodePosition> nextFastest(const QList<Server> &servers, bool fastestSelected,
                                                      NodePosition current);

// After a reload, stay on a node that holds the machine in use when that node scores no lower
// than `picked`; among several, the last in list order. Inactive nodes are skipped. A machine
// without an id (id 0, the legacy single-address form) identifies nothing, so it keeps nothing.
[[nodiscard]] NodePosition keepMachineInUse(const QList<Server> &servers, const ScoredNode &picked,
                                            const std::optional<VpsServer> &machineInUse);

} // namespace servers
