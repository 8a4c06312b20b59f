#pragma once

#include <QtGlobal>

namespace core {
class StateGraph;
}

namespace ui {

// The one door between the QML engine and the program's graph. QML creates view-models and
// singletons with no arguments, so those take the graph from here; everything else is handed the
// graph it works on. The composition root opens the door for as long as its engine runs; a test
// that builds screens from QML opens its own.
class QmlGraph final {
    Q_DISABLE_COPY_MOVE(QmlGraph)
public:
    explicit QmlGraph(core::StateGraph &graph);
    ~QmlGraph();

    // The graph of the door opened last and still open. Only for objects QML creates.
    [[nodiscard]] static core::StateGraph &graph();

private:
    core::StateGraph &m_graph;
    QmlGraph *m_previous;
};

} // namespace ui
