#include "simulated_client.h"

#include "process_resources.h"

#include "app/backend/http_client.h"
#include "app/core/app_config.h"
#include "app/servers/home_controller.h"
#include "app/servers/home_repository.h"
#include "app/vpn/vpn_repository.h"

#include "plugins/wireguard/wireguard_plugin.h"

#include "engine/channel.h"
#include "engine/channel_names.h"

#include "support/test_settings.h"
#include "support/test_support.h"

#include <stdexcept>

using namespace std::chrono_literals;

namespace cycletest {

namespace {

constexpr qint64 kCycleMachineId = 101;
constexpr auto kCycleMachineDomain = "cycle.vpn.test";
const QString kCycleDeviceId = QStringLiteral("cycle-device");

constexpr auto kCycleCatalogue = R"({"status": true, "servers": [
  {"id": 1, "name": "Cycles", "status": true, "type": "free", "sub_servers": [
    {"id": 11, "name": "Cycles 1", "vps_group": {"id": 1, "name": "cycles", "vps_servers": [
      {"id": 101, "domain": "cycle.vpn.test", "ip": "198.51.100.7", "role": "primary", "health_score": 90}]}}]}]})";

// The tunnel's stages, each a few milliseconds.
plugins::WireGuardSettings simulatedTunnel()
{
    plugins::WireGuardSettings settings;
    settings.backend = plugins::WireGuardBackend::simulated;
    settings.simulated.preparingDelay = 10ms;
    settings.simulated.connectingDelay = 30ms;
    settings.simulated.disconnectingDelay = 10ms;
    return settings;
}

// The product's waits cut down to what the simulated tunnel and the backend on loopback need,
// with the status polling and the ticker running often, so their work is in every cycle.
vpn::VpnTimings cycleTimings()
{
    vpn::VpnTimings timings;
    timings.statusPollInterval = 40ms;
    timings.tickerInterval = 40ms;
    timings.firstIpRefreshDelay = 10ms;
    timings.connectTimeoutFailover = 4s;
    timings.connectTimeoutSingle = 4s;
    timings.tunnelStartLimit = 2s;
    timings.tunnelUpWait = 2s;
    timings.tunnelUpPoll = 20ms;
    timings.tunnelUpRecheck = 20ms;
    timings.configRequestLimit = 2s;
    timings.postConnectCheckDelay = 60ms;
    timings.ipRefreshDelayConnected = 20ms;
    timings.ipRefreshDelayOtherwise = 10ms;
    timings.publicIpLimit = 2s;
    return timings;
}

QCoro::Task<std::optional<QString>> cycleToken(QString value) { co_return value; }

QCoro::Task<QString> cycleDeviceId() { co_return kCycleDeviceId; }

core::AppConfig cycleSettings(const QString &profileDir, testsupport::BackendFixture &backend)
{
    core::AppConfig config = testsupport::useTestSettings({.dataDir = profileDir, .backendBaseUrl = backend.baseUrl()});
    config.publicIpEchoUrl = backend.url(QStringLiteral("/ip"));
    config.alternateApiHost = backend.baseUrl().host();
    return config;
}

} // namespace

SimulatedClient::SimulatedClient() : m_graph(cycleSettings(m_profile.path(), m_backend), &m_registry)
{
    if (!m_profile.isValid()) {
        throw std::runtime_error("cannot make the client's profile folder");
    }
    m_backend.server().setCatalogueBody(devbackend::CatalogueKind::Shared, kCycleCatalogue);
    m_backend.server().setCatalogueBody(devbackend::CatalogueKind::Dedicated,
                                        R"({"status": true, "dedicated_servers": []})");

    engine::PluginRegistrar registrar = m_registry.registrarFor(QStringLiteral("wireguard"));
    plugins::registerWireGuardPlugin(registrar, simulatedTunnel());
    engine::Channel *channel = m_registry.channel(QLatin1String(engine::channels::kWireGuard));

    const vpn::VpnTimings timings = cycleTimings();
    // Every token comes from here: the person's own store is never read.
    m_graph.overrideWith<servers::HomeRepository>([](core::StateGraph &graph) {
        return std::make_unique<servers::HomeRepository>(
            backend::createHttpClient(),
            servers::HomeRepository::Settings{
                .readAccessToken = [] { return cycleToken(testsupport::BackendFixture::accessToken()); },
                .listTimeLimit = std::chrono::seconds(5),
                .config = graph.config()});
    });
    m_graph.overrideWith<servers::HomeController>([](core::StateGraph &graph) {
        return std::make_unique<servers::HomeController>(
            graph, servers::HomeController::Settings{.timings = {}, .readDeviceId = cycleDeviceId});
    });
    m_graph.overrideWith<vpn::VpnRepository>([channel, timings](core::StateGraph &graph) {
        return std::make_unique<vpn::VpnRepository>(
            graph, backend::createHttpClient(), *channel,
            vpn::VpnRepository::Settings{
                .readAccessToken = [] { return cycleToken(testsupport::BackendFixture::accessToken()); },
                .readAppAccountToken = [] { return cycleToken(QStringLiteral("cycle-app-token")); },
                .readDeviceId = cycleDeviceId,
                .timings = timings,
            });
    });
    m_graph.overrideWith<vpn::VpnController>([timings](core::StateGraph &graph) {
        return std::make_unique<vpn::VpnController>(graph, vpn::VpnController::Settings{.timings = timings});
    });
}

SimulatedClient::~SimulatedClient() = default;

void SimulatedClient::start()
{
    endIdlePooledThreads();
    testsupport::await(servers::homeProvider(m_graph).fetchServers());
    if (servers::homeProvider(m_graph).state().servers.isEmpty()) {
        throw std::runtime_error("the client did not load the catalogue from the local backend");
    }
    testsupport::await(vpn().firstState());
    testsupport::await(vpn().startStatusPolling());
}

vpn::VpnController &SimulatedClient::vpn() { return vpn::vpnProvider(m_graph); }

CycleTarget SimulatedClient::target()
{
    return {.domain = QLatin1String(kCycleMachineDomain), .vpsId = kCycleMachineId};
}

std::chrono::milliseconds SimulatedClient::connectLength() { return 150ms; }

QString SimulatedClient::tunnelStage()
{
    engine::Channel *channel = m_registry.channel(QLatin1String(engine::channels::kWireGuard));
    return testsupport::await(channel->invoke(QStringLiteral("stage"))).toString();
}

void SimulatedClient::clearBackendLog() { m_backend.server().clearRequests(); }

} // namespace cycletest
