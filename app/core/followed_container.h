#pragma once

#include "app/core/state_graph.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace core {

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

// The record a container publishes through its `stateHolder()`.
template<typename C>
using PublishedState = std::decay_t<decltype(std::declval<const C &>().stateHolder().value())>;

// Tells `listener` (previous, next) of every change of C's published state while its parent
// lives, following C across discards: the fresh container's first state counts as a change.
template<typename C>
class StateFollower final : public QObject {
    Q_DISABLE_COPY_MOVE(StateFollower)
public:
    using State = PublishedState<C>;
    using Listener = std::function<void(const State &previous, const State &next)>;

    StateFollower(StateGraph &graph, QObject *parent, Listener listener)
        : QObject(parent),
          m_listener(std::move(listener)),
          m_container(
              graph, this,
              [this](C &container, QObject *context) {
                  container.stateHolder().listen(context, [this](const State &previous, const State &next) {
                      m_last = next;
                      m_listener(previous, next);
                  });
              },
              [this] { onReplaced(); })
    {
        m_last = m_container->stateHolder().value();
    }

private:
    void onReplaced()
    {
        State previous = std::exchange(m_last, m_container->stateHolder().value());
        if (!(previous == m_last)) {
            m_listener(previous, m_last);
        }
    }

    Listener m_listener;
    State m_last{};
    FollowedContainer<C> m_container;
};

// Starts following C's state for as long as `context` lives.
template<typename C>
void followState(StateGraph &graph, QObject *context, typename StateFollower<C>::Listener listener)
{
    new StateFollower<C>(graph, context, std::move(listener));
}

} // namespace core
