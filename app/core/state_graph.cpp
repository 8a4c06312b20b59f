#include "app/core/state_graph.h"

#include "engine/plugin_registry.h"

namespace core {

StateGraph::StateGraph() : StateGraph(AppConfig::productionDefaults()) {}

StateGraph::StateGraph(AppConfig config, engine::PluginRegistry *plugins)
    : m_config(std::move(config)),
      m_ownPlugins(plugins ? nullptr : std::make_unique<engine::PluginRegistry>()),
      m_plugins(plugins ? plugins : m_ownPlugins.get())
{
}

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
