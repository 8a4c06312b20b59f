#pragma once

#include "app/shell/state_graph.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace shell {

// A holder's handle on a container the graph can discard (sign-out, catalogue reload). It never
// keeps the container across a discard: `get()` answers the container the graph holds now,
// building a fresh one after a discard, and `attach` runs once for every container the holder
// meets, with a context object that lives exactly as long as the holder uses that container, so
// listeners connected with it move to the new container and never reach a discarded one.
// `replaced` runs on the owner's thread once the held container has left the graph, after the
// discarding call has returned, so the holder can redraw from the fresh container.
template<typename C>
class FollowedContainer final {
    Q_DISABLE_COPY_MOVE(FollowedContainer)
public:
    using Attach = std::function<void(C &container, QObject *context)>;

    FollowedContainer(StateGraph &graph, QObject *owner, Attach attach = {}, std::function<void()> replaced = {})
        : m_graph(graph), m_owner(owner), m_attach(std::move(attach)), m_replaced(std::move(replaced))
    {
        m_discarded = QObject::connect(&graph.slotOf<C>(), &ContainerSlot::discarded, owner, [this] { onDiscarded(); });
    }

    ~FollowedContainer() { QObject::disconnect(m_discarded); }

    [[nodiscard]] C &get() const
    {
        if (!m_current) {
            C &fresh = m_graph.read<C>();
            m_current = &fresh;
            m_context = std::make_unique<QObject>();
            if (m_attach) {
                m_attach(fresh, m_context.get());
            }
        }
        return *m_current;
    }

    C *operator->() const { return &get(); }

    [[nodiscard]] StateGraph &graph() const { return m_graph; }

private:
    void onDiscarded()
    {
        if (!m_current) {
            return;
        }
        m_current = nullptr;
        m_context.reset();
        if (m_replaced) {
            QTimer::singleShot(0, m_owner, m_replaced);
        }
    }

    StateGraph &m_graph;
    QObject *m_owner;
    Attach m_attach;
    std::function<void()> m_replaced;
    QMetaObject::Connection m_discarded;
    mutable QPointer<C> m_current;
    mutable std::unique_ptr<QObject> m_context;
};

} // namespace shell
