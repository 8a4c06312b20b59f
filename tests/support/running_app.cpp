/*
 * Runs the whole client inside the test process, against a local backend, and drives its window as
 * a user would. Constructing a RunningApp registers the plug-ins, prepares the QML engine and
 * builds the application on both; start() then runs the start-up steps, applies the theme and
 * shows the window. After that, tests look items up by object name in the visual tree and click
 * them with synthetic mouse events, which run the event loop and so let screens change underneath.
 */
#include "support/running_app.h"

#include "app/core/app_config.h"
#include "app/core/state_graph.h"
#include "app/shell/application.h"
#include "app/shell/startup_steps.h"
#include "app/shell/ui_setup.h"
#include "engine/channel_names.h"
#include "engine/host_context.h"
#include "plugins/connectivity/connectivity_plugin.h"
#include "plugins/device_info/device_info_plugin.h"
#include "plugins/secure_storage/secure_storage_plugin.h"
#include "plugins/url_launcher/url_launcher_plugin.h"
#include "plugins/window_manager/window_manager_plugin.h"
#include "plugins/wireguard/wireguard_plugin.h"
#include "support/test_support.h"

#include <QDebug>
#include <QPointer>
#include <QTest>

namespace uitest {

namespace {

// The settings of a client that talks to nothing but the local backend.
core::AppConfig localConfig(const QString &profileDir, const QUrl &backendUrl)
{
    // Fields not replaced below keep their production values, so a newly added service address
    // must be overridden here as well to stay local.
    core::AppConfig config = core::AppConfig::productionDefaults();
    const QString base = backendUrl.toString(QUrl::StripTrailingSlash);
    config.dataDir = profileDir;
    config.backendBaseUrl = backendUrl;
    config.alternateApiHost = backendUrl.host();
    config.productWebDomain = QStringLiteral("zembrelvpn.test");
    config.publicIpEchoUrl = QUrl(base + QStringLiteral("/ip"));
    config.googleAuthorizationHost = base;
    // Resolves at once without asking any name server.
    config.reachabilityHost = QStringLiteral("localhost");
    return config;
}

// Depth-first search that tests an item before its children, so an outer match wins over a nested
// one of the same name.
QQuickItem *findVisible(QQuickItem *item, const QString &name)
{
    // A hidden item ends the search of its branch: Qt Quick counts children of an invisible item
    // as invisible too.
    if (!item || !item->isVisible()) {
        return nullptr;
    }
    if (item->objectName() == name) {
        return item;
    }
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findVisible(child, name)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

RunningApp::RunningApp(Options options)
{
    registerPlugins(options);
    shell::prepareUi(m_engine);

    // These pointers refer to members of this object, which is one reason it can be neither copied
    // nor moved.
    engine::HostContext host{
        .arguments = {},
        .dataDir = options.profileDir,
        .assetsDir = {},
        .window = &m_window,
        .qmlEngine = &m_engine,
        .plugins = &m_plugins,
        .moduleLifetime = m_moduleLifetime.get(),
        // The client in the test serves no control socket.
        .controlAddress = {},
        .controlSocket = -1,
    };
    shell::StartupSteps steps = shell::defaultStartupSteps();
    steps.startDesktopShell = {};
    m_application = new shell::Application(host, localConfig(options.profileDir, options.backendUrl), std::move(steps),
                                           m_moduleLifetime.get());
    m_theme = options.theme;
}

// Resetting here, rather than leaving it to member destruction, keeps m_launchedUrls alive during
// the module's teardown; declared last, it would otherwise be destroyed first, while the launcher
// callback still refers to it.
RunningApp::~RunningApp()
{
    // The module goes first, then the engine and the window, as in the runner.
    m_moduleLifetime.reset();
}

void RunningApp::registerPlugins(const Options &options)
{
    using namespace engine::channels;
    auto connectivity = m_plugins.registrarFor(QLatin1String(kConnectivity));
    plugins::registerConnectivityPlugin(connectivity);
    auto secureStorage = m_plugins.registrarFor(QLatin1String(kSecureStorage));
    plugins::registerSecureStoragePlugin(
        secureStorage, {.directory = options.profileDir, .keySource = plugins::StoreKeySource::KeyFile});
    auto deviceInfo = m_plugins.registrarFor(QLatin1String(kDeviceInfo));
    plugins::registerDeviceInfoPlugin(deviceInfo);
    auto urlLauncher = m_plugins.registrarFor(QLatin1String(kUrlLauncher));
    // Returning true reports each launch as successful, though the URL is only recorded.
    plugins::registerUrlLauncherPlugin(urlLauncher, [this](const QUrl &url) {
        m_launchedUrls.append(url.toString());
        return true;
    });
    auto windowManager = m_plugins.registrarFor(QLatin1String(kWindowManager));
    plugins::registerWindowManagerPlugin(windowManager);
    plugins::WireGuardSettings tunnel;
    tunnel.backend = plugins::WireGuardBackend::simulated;
    tunnel.simulated.preparingDelay = options.tunnelStageDelay;
    tunnel.simulated.connectingDelay = options.tunnelStageDelay;
    tunnel.simulated.disconnectingDelay = options.tunnelStageDelay;
    auto wireGuard = m_plugins.registrarFor(QLatin1String(kWireGuard));
    plugins::registerWireGuardPlugin(wireGuard, tunnel);
}

// A start-up that outlasts the 10 s default limit of await() throws there and ends in the same
// catch as a failing step. The result is also false when the window is not exposed in time.
bool RunningApp::start()
{
    try {
        testsupport::await(m_application->start());
    } catch (const std::exception &error) {
        qWarning().noquote() << "The client did not start:" << error.what();
        return false;
    }
    graph().read<ui::AppThemeMode>().set(m_theme);
    m_window.show();
    return QTest::qWaitForWindowExposed(&m_window);
}

core::StateGraph &RunningApp::graph() const { return m_application->graph(); }

// Null when nothing visible matches. Look the item up again after running the event loop, since
// its screen may be gone by then.
QQuickItem *RunningApp::find(const QString &objectName) const
{
    // The window's root item holds the content and the popup overlay.
    QQuickItem *root =
        m_window.contentItem()->parentItem() ? m_window.contentItem()->parentItem() : m_window.contentItem();
    return findVisible(root, objectName);
}

QString RunningApp::currentScreen() const
{
    QQuickItem *stack = find(QStringLiteral("screenStack"));
    auto *screen = stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
    return screen ? screen->objectName() : QString();
}

// Needs a non-null item. Waiting runs the event loop, which may delete it, so the name is copied
// first and the guarded pointer turns null on deletion. If the wait times out, the click is still
// sent.
void RunningApp::click(QQuickItem *found)
{
    const QPointer<QQuickItem> guard(found);
    const QString name = found->objectName();
    // The screen stack takes no input while a screen slides or fades in.
    [[maybe_unused]] const bool idle = QTest::qWaitFor([this] {
        QQuickItem *stack = find(QStringLiteral("screenStack"));
        return !stack || !stack->property("busy").toBool();
    });
    // The screen the item was found on may have left the stack meanwhile: click the one shown.
    QQuickItem *item = guard ? guard.data() : find(name);
    if (!item) {
        return;
    }
    // An unscaled 200 by 40 item at (10, 300) in the scene is clicked at (110, 320).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    // Press and release apart in time, as a hand does: flickables decide on the press first.
    QTest::mousePress(&m_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    QTest::mouseRelease(&m_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint(), 50);
}

} // namespace uitest
