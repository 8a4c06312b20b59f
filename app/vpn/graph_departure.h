#pragma once

#include "app/core/state_graph.h"

#include <QObject>

namespace vpn {

// Runs `left` as soon as the graph discards `container` (sign-out), not when its deferred
// deletion comes: from then on the container's timers and coroutines act for nobody.
template<typename C, typename Left>
void whenDiscarded(core::StateGraph &graph, C *container, Left left)
{
    QObject::connect(&graph.slotOf<C>(), &core::ContainerSlot::discarded, container,
                     [&graph, container, left = std::move(left)] {
                         if (!graph.holds(container)) {
                             left();
                         }
                     });
}

} // namespace vpn
