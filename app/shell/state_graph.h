#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace shell {

// The one graph of state containers. A container is created on first use, lives until the
// process ends or it is discarded (sign-out), and can be replaced at creation for tests.
// A container is a QObject; by default it is built from a `StateGraph &` if it takes one.
class StateGraph final {
    Q_DISABLE_COPY_MOVE(StateGraph)
public:
    StateGraph() = default;
    ~StateGraph();

    template<typename C>
    using Factory = std::function<std::unique_ptr<C>(StateGraph &)>;

    template<typename C>
    C &read()
    {
        const std::type_index key(typeid(C));
        if (auto found = m_containers.find(key); found != m_containers.end()) {
            return *static_cast<C *>(found->second.get());
        }
        std::unique_ptr<QObject> created;
        if (auto factory = m_overrides.find(key); factory != m_overrides.end()) {
            created = factory->second(*this);
        } else if constexpr (std::is_constructible_v<C, StateGraph &>) {
            created = std::make_unique<C>(*this);
        } else {
            created = std::make_unique<C>();
        }
        auto *container = static_cast<C *>(created.get());
        m_containers.emplace(key, std::move(created));
        return *container;
    }

    template<typename C>
    [[nodiscard]] bool contains() const
    {
        return m_containers.contains(std::type_index(typeid(C)));
    }

    // Replaces how C is created; only affects a container not created yet.
    template<typename C>
    void overrideWith(Factory<C> factory)
    {
        m_overrides[std::type_index(typeid(C))] = [factory = std::move(factory)](StateGraph &graph) {
            return std::unique_ptr<QObject>(factory(graph).release());
        };
    }

    // Drops the container; the next read creates a fresh one. Deletion is deferred so a
    // container may discard itself from inside one of its own calls.
    template<typename C>
    void discard()
    {
        const auto found = m_containers.find(std::type_index(typeid(C)));
        if (found != m_containers.end()) {
            found->second.release()->deleteLater();
            m_containers.erase(found);
        }
    }

private:
    std::unordered_map<std::type_index, std::unique_ptr<QObject>> m_containers;
    std::unordered_map<std::type_index, std::function<std::unique_ptr<QObject>(StateGraph &)>> m_overrides;
};

} // namespace shell
