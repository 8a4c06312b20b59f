#pragma once

#include "engine/engine_project.h"
#include "engine/host_context.h"
#include "runner/plugin_registration.h"

#include <QLibrary>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QStringList>
#include <memory>

class QQmlEngine;
class QQuickWindow;

namespace engine {
class PluginRegistry;
}

namespace runner {

// The product icon the main window carries, from the runner's resources.
inline constexpr const char *kProductIcon = ":/icons/zembrelvpn.svg";

// The main window with the engine hosted in it: creates the window hidden, registers the
// plug-ins, loads the application module and calls its entry point. Destroying the window
// does not end the program; only an explicit quit does.
class RunnerHost final {
public:
    // `controlAddress` and `controlSocket` are handed on to the module (see engine::HostContext).
    RunnerHost(engine::EngineProject project, QStringList arguments, PluginOptions options, QString controlAddress = {},
               qintptr controlSocket = -1);
    ~RunnerHost();
    RunnerHost(const RunnerHost &) = delete;
    RunnerHost &operator=(const RunnerHost &) = delete;

    // Returns false, after saying why on standard error, when the window, its view or the
    // module cannot be created.
    [[nodiscard]] bool create(const QString &title, QPoint origin, QSize size);

    [[nodiscard]] QQuickWindow *window() const { return m_window.get(); }
    [[nodiscard]] engine::PluginRegistry *plugins() const { return m_plugins.get(); }

private:
    [[nodiscard]] bool startModule();

    engine::EngineProject m_project;
    QStringList m_arguments;
    PluginOptions m_options;
    QString m_controlAddress;
    qintptr m_controlSocket = -1;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<engine::PluginRegistry> m_plugins;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QObject> m_moduleLifetime;
    QLibrary m_module;
};

} // namespace runner
