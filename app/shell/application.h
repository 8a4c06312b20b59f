#pragma once

#include "app/core/app_config.h"
#include "app/shell/startup_steps.h"
#include "app/shell/window_manager.h"
#include "engine/host_context.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <memory>

class QQmlComponent;

namespace core {
class StateGraph;
}

namespace ui {
class QmlGraph;
}

namespace shell {

// The running application module: runs the start-up order once, then owns the state graph,
// the window facade and the root item for the rest of the process.
class Application final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Application)
public:
    // The program runs with `config`: its graph carries it, its preferences live in its data folder.
    Application(engine::HostContext host, core::AppConfig config, StartupSteps steps, QObject *parent = nullptr);
    ~Application() override;

    // The start-up order. Throws when the secure-store migration, the window facility or
    // the preferences store fails; no root application is started then.
    [[nodiscard]] QCoro::Task<> start();

    [[nodiscard]] core::StateGraph &graph() const { return *m_graph; }
    [[nodiscard]] const engine::HostContext &host() const { return m_host; }
    [[nodiscard]] WindowManager &windowManager() const { return *m_windowManager; }
    [[nodiscard]] QQuickItem *rootItem() const { return m_rootItem; }
    // Started with the start-in-tray argument while auto-connect is on: the window stays hidden
    // until the expected connection is up or has failed.
    [[nodiscard]] bool startsInTray() const { return m_startsInTray; }

    [[nodiscard]] static WindowOptions mainWindowOptions();

signals:
    // The main window's close button was pressed; closing itself is intercepted.
    void closeRequested();
    // Start-up cannot go on after start() has returned: `reason` says why, in plain words.
    void startFailed(const QString &reason);

private slots:
    void reportScreenHostFailure();

private:
    void prepareWindowWhenReady();
    void startRoot();

    engine::HostContext m_host;
    StartupSteps m_steps;
    std::unique_ptr<core::StateGraph> m_graph;
    // The graph opened to the QML engine's screens for as long as the application lives.
    std::unique_ptr<ui::QmlGraph> m_qmlGraph;
    WindowManager *m_windowManager = nullptr;
    // The root application's QML, read on the engine's loader thread while start-up goes on.
    std::unique_ptr<QQmlComponent> m_rootRead;
    QPointer<QQuickItem> m_rootItem;
    bool m_startsInTray = false;
};

} // namespace shell
