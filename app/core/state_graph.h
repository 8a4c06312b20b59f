#pragma once

#include "app/core/app_config.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace engine {
class PluginRegistry;
}

namespace core {

// Where one type of container sits in the graph. It outlives every container of its type, so a
// holder can learn that the container it used has gone and a fresh one will be built.
class ContainerSlot final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ContainerSlot)
public:
    ContainerSlot() = default;
signals:
    // The container left the graph; it is deleted once control returns to the event loop.
    void discarded();
};

// The one graph of state containers. A container is created on first use, lives until the
// process ends or it is discarded (sign-out), and can be replaced at creation for tests.
// A container is a QObject; by default it is built from a `StateGraph &` if it takes one, and
// finds the program's settings and plug-ins in the graph it is given.
class StateGraph final {
    Q_DISABLE_COPY_MOVE(StateGraph)
public:
    // Production settings and no plug-ins.
    StateGraph();
    // Without `plugins` every channel answers that its facility is not available here.
    explicit StateGraph(AppConfig config, engine::PluginRegistry *plugins = nullptr);
    ~StateGraph();

    [[nodiscard]] const AppConfig &config() const { return m_config; }
    [[nodiscard]] engine::PluginRegistry &plugins() const { return *m_plugins; }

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

    // True while `container` is the C the graph holds: a coroutine of a container that was
    // discarded during one of its waits stops instead of acting for a signed-out user.
    template<typename C>
    [[nodiscard]] bool holds(const C *container) const
    {
        const auto found = m_containers.find(std::type_index(typeid(C)));
        return container && found != m_containers.end() && found->second.get() == container;
    }

    // Drops the containers; the next read creates fresh ones. All of them leave the graph before
    // any holder hears of it, so a holder that reads again meets only new containers. Deletion
    // is deferred so a container may discard itself from inside one of its own calls.
    template<typename... C>
    void discard()
    {
        const std::type_index keys[] = {std::type_index(typeid(C))...};
        std::vector<ContainerSlot *> emptied;
        for (const std::type_index &key : keys) {
            const auto found = m_containers.find(key);
            if (found != m_containers.end()) {
                found->second.release()->deleteLater();
                m_containers.erase(found);
                if (const auto slot = m_slots.find(key); slot != m_slots.end()) {
                    emptied.push_back(slot->second.get());
                }
            }
        }
        for (ContainerSlot *slot : emptied) {
            emit slot->discarded();
        }
    }

    // The slot of C, created on first use and kept as long as the graph.
    template<typename C>
    [[nodiscard]] ContainerSlot &slotOf()
    {
        std::unique_ptr<ContainerSlot> &slot = m_slots[std::type_index(typeid(C))];
        if (!slot) {
            slot = std::make_unique<ContainerSlot>();
        }
        return *slot;
    }

private:
    AppConfig m_config;
    std::unique_ptr<engine::PluginRegistry> m_ownPlugins;
    engine::PluginRegistry *m_plugins;
    std::unordered_map<std::type_index, std::unique_ptr<QObject>> m_containers;
    std::unordered_map<std::type_index, std::unique_ptr<ContainerSlot>> m_slots;
    std::unordered_map<std::type_index, std::function<std::unique_ptr<QObject>(StateGraph &)>> m_overrides;
};

} // namespace core
