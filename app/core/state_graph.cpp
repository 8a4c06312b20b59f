#include "app/core/state_graph.h"

namespace core {

StateGraph::~StateGraph()
{
    // Containers may listen to each other; tear them down without signals to dead listeners.
    for (auto &entry : m_containers) {
        entry.second->blockSignals(true);
    }
    for (auto &entry : m_slots) {
        entry.second->blockSignals(true);
    }
    m_containers.clear();
}

} // namespace core
