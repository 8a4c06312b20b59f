#pragma once

namespace engine {
class PluginRegistry;
}

namespace core {

class StateGraph;

// The running application's graph and plug-ins, for the few places that cannot be handed
// them: QML singletons, which the QML engine creates on its own.
class AppContext final {
public:
    AppContext(StateGraph &graph, engine::PluginRegistry &plugins);
    ~AppContext();
    AppContext(const AppContext &) = delete;
    AppContext &operator=(const AppContext &) = delete;

    [[nodiscard]] StateGraph &graph() const { return m_graph; }
    [[nodiscard]] engine::PluginRegistry &plugins() const { return m_plugins; }

    // The context installed last and still alive; null before start-up.
    [[nodiscard]] static AppContext *current();

private:
    StateGraph &m_graph;
    engine::PluginRegistry &m_plugins;
    AppContext *m_previous;
};

} // namespace core
