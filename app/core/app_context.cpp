/*
 * Links live contexts into a stack through m_previous; they must be destroyed in reverse order of
 * creation for current() to stay valid.
 */
#include "app/core/app_context.h"

namespace core {

namespace {
AppContext *g_current = nullptr;
}

AppContext::AppContext(StateGraph &graph, engine::PluginRegistry &plugins)
    : m_graph(graph), m_plugins(plugins), m_previous(g_current)
{
    g_current = this;
}

AppContext::~AppContext() { g_current = m_previous; }

AppContext *AppContext::current() { return g_current; }

} // namespace core
