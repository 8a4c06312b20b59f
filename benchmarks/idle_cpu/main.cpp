// CPU time of the process over a minute (or the seconds given) while connected and idle: the
// Home page (connection page and locations panel) is on screen, a ticker publishes the elapsed
// time every second and a status poll asks for the tunnel's state every second, as the VPN
// controller does. Printed as a share of one core; the goal is at most 0.5 %.
#include "app/backend/http_client.h"
#include "app/core/state_graph.h"
#include "app/locations/locations_panel_services.h"
#include "app/servers/home_controller.h"
#include "app/servers/home_repository.h"
#include "app/ui/qml_graph.h"
#include "app/vpn/home_screen_services.h"
#include "engine/plugin_registry.h"
#include "qml_page.h"
#include "support/backend_fixture.h"
#include "support/test_settings.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {

// Used in the printed line only; exceeding it does not change the exit code.
constexpr double kGoalPercent = 0.5;

// Adds user and system time of the whole process, all threads included, so render or worker
// threads count too and the share of one core could exceed 100 %. A timeval of 2 s and 500000 µs
// becomes 2.5.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A connected tunnel as the VPN controller publishes it: the elapsed time moves every second.
struct ConnectedTunnel {
    vpn::ConnectionSnapshot state{.status = vpn::VpnStatus::connected,
                                  .currentIp = QStringLiteral("198.51.100.20"),
                                  .currentServer = QStringLiteral("127.0.0.1"),
                                  .connectedTime = std::chrono::seconds(0),
                                  .isGettingConfig = false,
                                  .isBlocking = false,
                                  .errorMessage = std::nullopt,
                                  .isReconnecting = false,
                                  .signInOpenUntil = std::nullopt};
    // Stands in for a change signal: its objectNameChanged tells listeners that `state` has moved
    // on. Qt emits that signal only when the name really differs, so each publication needs a new
    // name.
    QObject notifier;
    int polls = 0;
};

// Completes at once; it fills the connection's actions, which have nothing to do in this
// benchmark.
QCoro::Task<> nothing() { co_return; }

} // namespace

int main(int argc, char **argv)
{
    // The platform has to be chosen before QGuiApplication is constructed, and the graphics API
    // before the first Quick window is shown. Offscreen with the software renderer, the run needs
    // neither a display nor a GPU, and drawing is paid for in the CPU time being measured.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    // Text that is not a number converts to 0 and is raised to 1, so the measurement lasts at
    // least a second and the division by elapsed time has a real divisor.
    const int seconds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 60;

    QTemporaryDir profile;
    testsupport::BackendFixture backend;
    const core::AppConfig config =
        testsupport::useTestSettings({.dataDir = profile.path(), .backendBaseUrl = backend.baseUrl()});

    core::StateGraph graph(config);
    graph.overrideWith<servers::HomeRepository>([](core::StateGraph &g) {
        return std::make_unique<servers::HomeRepository>(
            backend::createHttpClient(),
            servers::HomeRepository::Settings{.readAccessToken = []() -> QCoro::Task<std::optional<QString>> {
                                                  co_return testsupport::BackendFixture::accessToken();
                                              },
                                              .listTimeLimit = std::chrono::seconds(10),
                                              .config = g.config()});
    });

    // Shared ownership lets the copied connection callbacks and the timer lambdas all work on one
    // tunnel, whichever of them lives longest.
    auto tunnel = std::make_shared<ConnectedTunnel>();
    vpn::ScreenConnection connection{
        .snapshot = [tunnel] { return std::optional(tunnel->state); },
        .listen =
            [tunnel](QObject *context, std::function<void()> changed) {
                // `context` bounds the connection's life: Qt drops it when that object is
                // destroyed, so `changed` is not called for a listener that is gone.
                return QObject::connect(&tunnel->notifier, &QObject::objectNameChanged, context, std::move(changed));
            },
        .connect = [](QString, qint64) { return nothing(); },
        .disconnect = [] { return nothing(); },
        .disconnectForMove = [] { return nothing(); },
        .startStatusPolling = [] { return nothing(); },
        .syncStatusOnce = [] { return nothing(); },
        .openForSignIn = [] { return nothing(); },
    };
    // Builds the regular environment first and replaces just its connection, so the page's other
    // services stay the ones the application uses.
    graph.overrideWith<vpn::HomeScreenEnvironment>([connection](core::StateGraph &g) {
        vpn::HomeScreenServices services = vpn::HomeScreenEnvironment(g).services();
        services.connection = connection;
        return std::make_unique<vpn::HomeScreenEnvironment>(services);
    });
    // Takes the same connection as the Home screen, so both halves of the page follow one tunnel.
    // The latency check answers a fixed 42 ms, which keeps network probes out of the figure.
    graph.overrideWith<locations::LocationsPanelEnvironment>([connection](core::StateGraph &g) {
        locations::LocationsPanelServices services = locations::LocationsPanelEnvironment(g).services();
        services.connection = connection;
        services.ping = [](QString) -> QCoro::Task<std::optional<std::chrono::nanoseconds>> {
            co_return std::chrono::milliseconds(42);
        };
        return std::make_unique<locations::LocationsPanelEnvironment>(services);
    });
    ui::QmlGraph qmlGraph(graph);

    // Declared after the graphs, so the page is destroyed before the state it shows.
    bench::QmlPage page(profile.path() + QStringLiteral("/images"), QSize(1000, 700));
    if (!page.show("import QtQuick\nimport Zembrel.App\nRow { LocationsPanel { width: 500; height: 700 }"
                   " HomeScreen { width: 500; height: 700 } }")) {
        return 1;
    }

    // The controller's two one-second timers while connected.
    QTimer ticker;
    ticker.setInterval(1000);
    // The time must be advanced before the name is set: setObjectName emits the signal at once,
    // and a listener that takes a snapshot then has to find the new second. The growing count also
    // makes each name differ from the last.
    QObject::connect(&ticker, &QTimer::timeout, &tunnel->notifier, [tunnel] {
        tunnel->state.connectedTime += std::chrono::seconds(1);
        tunnel->notifier.setObjectName(QString::number(tunnel->state.connectedTime.count()));
    });
    QTimer poll;
    poll.setInterval(1000);
    // Counts wake-ups and asks nothing of a tunnel, so the poll's share of the result is the cost
    // of the timer itself.
    QObject::connect(&poll, &QTimer::timeout, &tunnel->notifier, [tunnel] { ++tunnel->polls; });

    // Settle: catalogue, first latency pass, map fade-in.
    QElapsedTimer settle;
    settle.start();
    // Runs the event loop by hand for three seconds. The CPU time this takes falls before the
    // first reading and is not counted.
    while (settle.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // Started after settling, so the printed ticks and polls belong to the measured span, about 60
    // of each in a minute.
    ticker.start();
    poll.start();

    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    // The share is worked out from the wall time that really passed, not from the seconds asked
    // for, since the quit timer may fire late. For example, 0.3 s of CPU over 60 s is 0.5 %, just
    // at the goal.
    const double cpu = cpuSeconds() - cpuBefore;
    const double elapsed = static_cast<double>(wall.elapsed()) / 1000.0;

    std::printf("idle while connected: %.1f s wall, %.3f s CPU (%d ticks, %d polls)\n", elapsed, cpu,
                static_cast<int>(tunnel->state.connectedTime.count()), tunnel->polls);
    std::printf("  share of one core %.3f %% (goal at most %.1f %%)\n", 100.0 * cpu / elapsed, kGoalPercent);
    return 0;
}
