#pragma once

#include "app/servers/fastest_pick.h"
#include "app/servers/home_state.h"

#include <optional>

namespace servers {

struct LocatedNode {
    NodePosition position;
    bool dedicated = false;

    friend bool operator==(const LocatedNode &, const LocatedNode &) = default;
};

// The first node, shared list first, whose group holds a machine matching `machine`: the same
// id, or the same non-empty domain, or the same non-empty ip.
[[nodiscard]] std::optional<LocatedNode> findNodeForMachine(const HomeState &state, const VpsServer &machine);

} // namespace servers
