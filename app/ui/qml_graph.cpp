/*
 * Keeps the open doors as a stack linked through m_previous, so they must close in the reverse
 * order of opening.
 */
#include "app/ui/qml_graph.h"

namespace ui {

namespace {
QmlGraph *g_open = nullptr;
}

QmlGraph::QmlGraph(core::StateGraph &graph) : m_graph(graph), m_previous(g_open) { g_open = this; }

QmlGraph::~QmlGraph() { g_open = m_previous; }

core::StateGraph &QmlGraph::graph()
{
    Q_ASSERT_X(g_open, "ui::QmlGraph", "a screen or QML singleton was created before the graph was opened to QML");
    return g_open->m_graph;
}

} // namespace ui
