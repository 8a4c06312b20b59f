#include "app/shell/application.h"

#include "app/shell/graph_wiring.h"
#include "app/shell/ui_setup.h"
#include "app/storage/preferences_file.h"
#include "app/ui/qml_graph.h"

#include "app/core/detached_task.h"
#include "app/core/log_sink.h"
#include "app/core/state_graph.h"
#include "app/settings/autostart_entry.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"
#include "app/ui/navigator.h"
#include "app/ui/routes.h"
#include "app/ui/theme_mode.h"
#include "engine/channel_error.h"
#include "engine/channel_names.h"
#include "engine/plugin_registry.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

namespace shell {

namespace {
const QUrl kAppRootUrl(QStringLiteral("qrc:/qt/qml/Zembrel/App/AppRoot.qml"));

QCoro::Task<> prepareWindow(QPointer<WindowManager> window, WindowOptions options, bool show)
{
    co_await window->waitUntilReadyToShow(options);
    if (!window) {
        co_return;
    }
    co_await window->setResizable(false);
    if (!window) {
        co_return;
    }
    co_await window->setMaximizable(false);
    if (!window) {
        co_return;
    }
    co_await window->setPreventClose(true);
    if (!window || !show) {
        co_return;
    }
    co_await window->show();
    if (!window) {
        co_return;
    }
    co_await window->focus();
}
} // namespace

Application::Application(engine::HostContext host, core::AppConfig config, StartupSteps steps, QObject *parent)
    : QObject(parent),
      m_host(std::move(host)),
      m_steps(std::move(steps)),
      m_graph(std::make_unique<core::StateGraph>(std::move(config), m_host.plugins)),
      m_qmlGraph(std::make_unique<ui::QmlGraph>(*m_graph))
{
    storage::preferences_file::useFolder(m_graph->config().dataDir);
    wireGraph(*m_graph);
    m_windowManager =
        new WindowManager(*m_host.plugins->channel(QLatin1String(engine::channels::kWindowManager)), this);
    connect(m_windowManager, &WindowManager::closeRequested, this, &Application::closeRequested);
}

Application::~Application() { delete m_rootItem.data(); }

WindowOptions Application::mainWindowOptions()
{
    const QSize size(1000, 700);
    return WindowOptions{
        .size = size,
        .center = true,
        .minimumSize = size,
        .maximumSize = size,
        .transparentBackground = true,
        .skipTaskbar = false,
        .title = QStringLiteral("Zembrel VPN"),
    };
}

QCoro::Task<> Application::start()
{
    QPointer<Application> self(this);
    // Reading the root application's QML with its imports is the longest step before the first
    // frame. It starts here on the engine's loader thread, so the steps below run meanwhile;
    // startRoot() waits for what is left of it.
    m_rootRead = std::make_unique<QQmlComponent>(m_host.qmlEngine, kAppRootUrl, QQmlComponent::Asynchronous);
    registerBundledFonts();
    m_steps.enterHttpClientScope(m_graph->config());

    co_await m_steps.migrateSecureStorage(*m_graph);
    if (!self) {
        co_return;
    }
    co_await m_windowManager->ensureInitialized();
    if (!self) {
        co_return;
    }
    storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
    if (!self) {
        co_return;
    }
    // Started at login, the client stays in the tray while auto-connect brings the tunnel up;
    // without auto-connect nothing would, and a hidden window would be out of reach.
    m_startsInTray = m_host.arguments.contains(QLatin1String(settings::kStartInTrayArgument))
                     && preferences->getBool(QLatin1String(storage::keys::kAutoConnect)).value_or(false);
    prepareWindowWhenReady();

    const ui::ThemeMode themeMode =
        ui::themeModeFromPreference(preferences->getString(QLatin1String(storage::keys::kThemeMode)));
    m_graph->overrideWith<ui::AppThemeMode>(
        [themeMode](core::StateGraph &) { return std::make_unique<ui::AppThemeMode>(themeMode); });

    m_steps.registerGateHandlers(*m_graph);
    // The desktop shell holds the screen stack; it starts while the root's QML is still read.
    if (m_steps.startDesktopShell) {
        m_steps.startDesktopShell(*this);
    }
    startRoot();
}

void Application::prepareWindowWhenReady()
{
    // A failure leaves the window as the facility left it; the application still starts.
    core::startDetached(prepareWindow(QPointer<WindowManager>(m_windowManager), mainWindowOptions(), !m_startsInTray),
                        QStringLiteral("Window preparation failed"));
}

void Application::startRoot()
{
    // A component read synchronously takes over the read begun in start() and waits for it.
    QQmlComponent component(m_host.qmlEngine, kAppRootUrl);
    m_rootRead.reset();
    QObject *created = component.create();
    auto *root = qobject_cast<QQuickItem *>(created);
    if (!root) {
        delete created;
        throw std::runtime_error(
            QStringLiteral("the root application could not be created: %1").arg(component.errorString()).toStdString());
    }
    if (m_host.window) {
        root->setParentItem(m_host.window->contentItem());
    }
    m_rootItem = root;
    // The root reads its screen host after the splash; a QML signal is reached by its signature.
    connect(root, SIGNAL(hostFailed()), this, SLOT(reportScreenHostFailure()));
    m_graph->read<ui::Navigator>().replaceAll(QLatin1String(ui::routes::kSplash));
}

void Application::reportScreenHostFailure() { emit startFailed(QStringLiteral("the screens could not be loaded")); }

} // namespace shell
