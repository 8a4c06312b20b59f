/*
 * Creates channels on first request by name and hands out registrars that forward to this one
 * registry, so everyone who asks for the same name gets the same Channel.
 */
#include "engine/plugin_registry.h"

#include <QQuickWindow>

namespace engine {

PluginRegistrar::PluginRegistrar(PluginRegistry &registry, QString pluginName)
    : m_registry(registry), m_pluginName(std::move(pluginName))
{
}

Channel *PluginRegistrar::channel(const QString &channelName) { return m_registry.channel(channelName); }

QQuickWindow *PluginRegistrar::window() const { return m_registry.window(); }

QObject *PluginRegistrar::lifetime() const { return &m_registry; }

PluginRegistry::PluginRegistry(QQuickWindow *window, QObject *parent) : QObject(parent), m_window(window) {}

PluginRegistry::~PluginRegistry() = default;

PluginRegistrar PluginRegistry::registrarFor(const QString &pluginName)
{
    m_registeredPlugins.append(pluginName);
    return PluginRegistrar(*this, pluginName);
}

Channel *PluginRegistry::channel(const QString &channelName)
{
    // operator[] inserts a null entry for a new name, which is filled below. The map keeps
    // ownership, so callers must not delete the pointer.
    auto &slot = m_channels[channelName];
    if (!slot) {
        slot = std::make_unique<Channel>(channelName);
    }
    return slot.get();
}

} // namespace engine
