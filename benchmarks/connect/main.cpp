// connect_bench [runs]: the median time from pressing connect to the connected state, against
// the local backend on loopback and the simulated tunnel with no stage delay, next to the
// median of its unavoidable parts: one configuration round trip measured on its own plus one
// tunnel status poll interval. The ratio should stay at or below 1.2: nothing on the path may
// sleep, poll or wait on a timer beyond what the connect procedure requires.

#include "app/backend/http_client.h"
#include "app/core/app_config.h"
#include "app/core/log_sink.h"
#include "app/core/state_graph.h"
#include "app/servers/home_controller.h"
#include "app/vpn/vpn_controller.h"
#include "app/vpn/vpn_repository.h"

#include "plugins/wireguard/wireguard_plugin.h"

#include "engine/channel_names.h"
#include "engine/plugin_registry.h"

#include "support/backend_fixture.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr int kDefaultRuns = 15;
// These runs go through the same steps but are not recorded, so first-use costs stay out of the
// medians.
constexpr int kWarmUpRuns = 2;
// The id and the domain must match the one machine in kCatalogue, since connect() is called with
// both.
constexpr qint64 kVpsId = 101;
const QString kDomain = QStringLiteral("bench.vpn.test");

const char *const kCatalogue = R"({"status": true, "servers": [
  {"id": 1, "name": "Bench", "status": true, "type": "free", "sub_servers": [
    {"id": 11, "name": "B1", "vps_group": {"id": 1, "name": "b", "vps_servers": [
      {"id": 101, "domain": "bench.vpn.test", "ip": "198.51.100.1", "role": "primary", "health_score": 90}]}}]}]})";

// Sorts its own copy and takes the middle element: index 7 of 15 samples, the upper of the two
// middle ones for an even count. It needs at least one sample, which the lower limit on `runs`
// provides.
double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Takes the string by value so that it lives in the coroutine's frame and not in the caller's
// temporary.
QCoro::Task<std::optional<QString>> fixed(QString value) { co_return value; }

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    // toInt gives 0 for text that is not a number, so such an argument means one run, as do zero
    // and negative counts.
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : kDefaultRuns;
    setLogSink(discardingLogSink());

    // Locals are destroyed in reverse order, so the profile directory, the backend and the plug-in
    // registry all outlast the state graph declared after them.
    QTemporaryDir profile;
    testsupport::BackendFixture backend;
    backend.server().setCatalogueBody(devbackend::CatalogueKind::Shared, kCatalogue);
    backend.server().setCatalogueBody(devbackend::CatalogueKind::Dedicated,
                                      R"({"status": true, "dedicated_servers": []})");
    core::AppConfig config =
        testsupport::useTestSettings({.dataDir = profile.path(), .backendBaseUrl = backend.baseUrl()});
    config.publicIpEchoUrl = backend.url(QStringLiteral("/ip"));

    engine::PluginRegistry registry;
    plugins::WireGuardSettings tunnel;
    // With the three delays at zero, the simulated stages add no waiting of their own to the
    // measured connect.
    tunnel.backend = plugins::WireGuardBackend::simulated;
    tunnel.simulated.preparingDelay = 0ms;
    tunnel.simulated.connectingDelay = 0ms;
    tunnel.simulated.disconnectingDelay = 0ms;
    engine::PluginRegistrar registrar = registry.registrarFor(QStringLiteral("wireguard"));
    plugins::registerWireGuardPlugin(registrar, tunnel);
    engine::Channel *channel = registry.channel(QLatin1String(engine::channels::kWireGuard));

    // The product's own timings.
    const vpn::VpnTimings timings;
    core::StateGraph graph(config, &registry);
    // The device id is a constant here and in the repository below, so neither has to read it from
    // the machine the benchmark runs on.
    graph.overrideWith<servers::HomeController>([](core::StateGraph &g) {
        return std::make_unique<servers::HomeController>(
            g, servers::HomeController::Settings{
                   .timings = {},
                   .readDeviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("bench-device"); },
               });
    });
    // Tokens come from readers that answer with fixed values, so no stored sign-in is needed.
    // `timings` is the same object the poll interval is later read from, which keeps the
    // calculated floor in step with what the repository was given.
    graph.overrideWith<vpn::VpnRepository>([channel, timings](core::StateGraph &g) {
        return std::make_unique<vpn::VpnRepository>(
            g, backend::createHttpClient(), *channel,
            vpn::VpnRepository::Settings{
                .readAccessToken = [] { return fixed(testsupport::BackendFixture::accessToken()); },
                .readAppAccountToken = [] { return fixed(QStringLiteral("bench-app-token")); },
                .readDeviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("bench-device"); },
                .timings = timings,
            });
    });
    // The catalogue is fetched and the controller's first state awaited before any clock starts,
    // so neither is counted as part of a connect.
    testsupport::await(servers::homeProvider(graph).fetchServers());
    vpn::VpnController &vpn = vpn::vpnProvider(graph);
    testsupport::await(vpn.firstState());
    vpn::VpnRepository &repository = vpn::vpnRepositoryProvider(graph);

    std::vector<double> roundTrips;
    std::vector<double> connects;
    for (int run = 0; run < kWarmUpRuns + runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        // The same repository the controller works with is asked for a configuration on its own,
        // just before the connect, so both figures of a run are taken under like conditions.
        testsupport::await(repository.requestConfig(kVpsId));
        const double roundTrip = static_cast<double>(clock.nsecsElapsed()) / 1e6;

        clock.restart();
        testsupport::await(vpn.connect(vpn::VpnProtocol::wireguard, kDomain, kVpsId, false), 30s);
        const double connect = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        // A connect that finished without reaching the connected state would give a meaningless
        // time, so the benchmark stops with exit code 1 instead of recording it.
        if (!vpn.state() || vpn.state()->status != vpn::VpnStatus::connected) {
            std::fprintf(stderr, "connect_bench: run %d did not connect: %s\n", run,
                         qPrintable(vpn.state() ? vpn.state()->toString() : QStringLiteral("no state")));
            return 1;
        }
        // Outside both clocks; it takes the tunnel down so that the next run starts with a full
        // connect again.
        testsupport::await(vpn.disconnect(), 30s);
        if (run >= kWarmUpRuns) {
            roundTrips.push_back(roundTrip);
            connects.push_back(connect);
        }
    }

    const double poll = static_cast<double>(timings.tunnelUpPoll.count());
    const double roundTrip = median(roundTrips);
    const double connect = median(connects);
    // Example: a 4 ms round trip and a 100 ms poll give a floor of 104 ms, so a 130 ms connect has
    // the ratio 1.25 and misses the goal. The ratio is only printed; the exit code stays 0 either
    // way.
    const double floor = roundTrip + poll;
    std::printf("runs: %d\n", runs);
    std::printf("press to connected (median):      %8.2f ms\n", connect);
    std::printf("config round trip (median):       %8.2f ms\n", roundTrip);
    std::printf("one status poll interval:         %8.2f ms\n", poll);
    std::printf("unavoidable parts (sum):          %8.2f ms\n", floor);
    std::printf("ratio (goal <= 1.2):              %8.3f\n", connect / floor);
    return 0;
}
