#pragma once

#include "app/ui/theme_mode.h"
#include "engine/plugin_registry.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <memory>

namespace shell {
class Application;
class StateGraph;
} // namespace shell

namespace uitest {

// The whole client in this process, started the way the runner starts it: the plug-ins (the
// encrypted store with its key file in the profile folder, never a keyring; the simulated
// tunnel; a URL launcher that records instead of opening a browser), the QML engine, the
// application module's start-up order and its root on the splash screen, against `backendUrl`.
// The desktop shell (tray) is left out. One instance at a time: the module's process-wide
// settings and gates follow the instance started last.
class RunningApp final {
public:
    struct Options {
        QString profileDir;
        QUrl backendUrl;
        ui::ThemeMode theme = ui::ThemeMode::Light;
        std::chrono::milliseconds tunnelStageDelay{100};
    };

    explicit RunningApp(Options options);
    ~RunningApp();
    Q_DISABLE_COPY_MOVE(RunningApp)

    // Runs the start-up order; false (with the reason logged as a warning) when it failed.
    [[nodiscard]] bool start();

    [[nodiscard]] core::StateGraph &graph() const;
    [[nodiscard]] QQuickWindow &window() { return m_window; }
    // URLs handed to the URL launcher, oldest first.
    [[nodiscard]] const QStringList &launchedUrls() const { return m_launchedUrls; }

    // The first visible item of that object name anywhere in the window, popups included.
    [[nodiscard]] QQuickItem *find(const QString &objectName) const;
    // The object name of the screen on top of the stack ("" before there is one).
    [[nodiscard]] QString currentScreen() const;
    // A mouse click in the middle of the item, through the window like a user's, once no
    // screen is sliding or fading in.
    void click(QQuickItem *item);

private:
    void registerPlugins(const Options &options);

    QQuickWindow m_window;
    QQmlEngine m_engine;
    engine::PluginRegistry m_plugins{&m_window};
    std::unique_ptr<QObject> m_moduleLifetime = std::make_unique<QObject>();
    shell::Application *m_application = nullptr;
    ui::ThemeMode m_theme = ui::ThemeMode::Light;
    QStringList m_launchedUrls;
};

} // namespace uitest
