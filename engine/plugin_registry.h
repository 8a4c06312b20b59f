#pragma once

#include "engine/channel.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <map>
#include <memory>

#include <QQuickWindow>

namespace engine {

class PluginRegistry;

// What a plug-in receives when it registers: the channels it may open and the main window
// it may act on (window management, screen information).
class PluginRegistrar final {
public:
    PluginRegistrar(PluginRegistry &registry, QString pluginName);

    [[nodiscard]] const QString &pluginName() const { return m_pluginName; }
    [[nodiscard]] Channel *channel(const QString &channelName);
    [[nodiscard]] QQuickWindow *window() const;
    [[nodiscard]] QObject *lifetime() const;

private:
    PluginRegistry &m_registry;
    QString m_pluginName;
};

// Holds every channel of the process by name. The runner creates one; plug-ins open channels
// through their registrar, the application module looks them up by the same names.
class PluginRegistry final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PluginRegistry)
public:
    explicit PluginRegistry(QQuickWindow *window = nullptr, QObject *parent = nullptr);
    ~PluginRegistry() override;

    [[nodiscard]] PluginRegistrar registrarFor(const QString &pluginName);

    // The channel of that name; created empty (answering "not available") if no plug-in opened it.
    [[nodiscard]] Channel *channel(const QString &channelName);

    [[nodiscard]] const QStringList &registeredPlugins() const { return m_registeredPlugins; }
    [[nodiscard]] QQuickWindow *window() const { return m_window; }

private:
    QPointer<QQuickWindow> m_window;
    std::map<QString, std::unique_ptr<Channel>> m_channels;
    QStringList m_registeredPlugins;
};

} // namespace engine
