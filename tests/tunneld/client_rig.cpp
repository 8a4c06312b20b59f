/*
 * Wires the real connect and disconnect code to an in-process backend and the WireGuard plug-in,
 * with no screens involved. The constructor tells the backend which peer each machine leads to,
 * registers the plug-in, and overrides four nodes of the state graph so that they get fixed
 * tokens, a fixed device ID and the test's waits. start() then loads the catalogue and the first
 * VPN state through that graph. followPlatformEvents() is a separate step, and power() can be used
 * only after it.
 */
#include "client_rig.h"

#include "app/backend/http_client.h"
#include "app/core/app_config.h"
#include "app/servers/home_controller.h"
#include "app/servers/home_repository.h"
#include "app/shell/reconnect_triggers.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"
#include "app/vpn/vpn_repository.h"

#include "plugins/connectivity/connectivity_plugin.h"
#include "plugins/power/power_plugin.h"
#include "plugins/wireguard/wireguard_plugin.h"

#include "engine/channel_names.h"

#include "support/test_settings.h"
#include "support/test_support.h"

#include <stdexcept>

namespace tunneltest {

namespace {

// Shared by the home controller and the VPN repository through deviceId(), so both present the
// same device.
const QString kDeviceId = QStringLiteral("tunnel-lab-device");

// One location, one machine: the connect procedure asks for machine 1, the backend answers
// with the real peer's configuration.
constexpr auto kCatalogue = R"({"status": true, "servers": [
  {"id": 1, "name": "Lab", "status": true, "type": "free", "sub_servers": [
    {"id": 11, "name": "Lab 1", "vps_group": {"id": 1, "name": "lab", "vps_servers": [
      {"id": 1, "domain": "peer.vpn.test", "ip": "10.213.0.1", "role": "primary", "health_score": 90}]}}]}]})";

// The same location with a second machine behind the first, for a client that has to move on.
constexpr auto kTwoMachineCatalogue = R"({"status": true, "servers": [
  {"id": 1, "name": "Lab", "status": true, "type": "free", "sub_servers": [
    {"id": 11, "name": "Lab 1", "vps_group": {"id": 1, "name": "lab", "vps_servers": [
      {"id": 1, "domain": "peer.vpn.test", "ip": "10.213.0.1", "role": "primary", "health_score": 90},
      {"id": 2, "domain": "peer2.vpn.test", "ip": "10.213.1.1", "role": "primary", "health_score": 80}]}}]}]})";

// Wraps a ready value as the task the settings expect. The string is taken by value so that the
// coroutine frame owns it, whatever happens to the caller's temporary.
QCoro::Task<std::optional<QString>> fixed(QString value) { co_return value; }

// Passed as a plain function for both readDeviceId settings; it captures nothing, so it has no
// lifetime to look after.
QCoro::Task<QString> deviceId() { co_return kDeviceId; }

// The rig's profile folder and local backend, and the echo the tunnel test runs.
core::AppConfig rigSettings(const QString &profileDir, const QUrl &backendUrl, QUrl publicIpEchoUrl)
{
    // A local copy: the two fields changed below reach the client only through the returned value,
    // which the constructor hands to the graph.
    core::AppConfig config = testsupport::useTestSettings({.dataDir = profileDir, .backendBaseUrl = backendUrl});
    config.publicIpEchoUrl = std::move(publicIpEchoUrl);
    // The kill switch's openings name the backend's hosts: both are the local backend, so no
    // connect looks up a host name outside the lab.
    config.alternateApiHost = backendUrl.host();
    return config;
}

} // namespace

// The initialiser relies on the order of the members in the class: the profile folder and the
// backend exist before rigSettings() reads their path and URL, and the registry exists before the
// graph takes its address. Reordering those members would break this. The body only prepares
// things; the graph is first asked for a provider in start() or a later call.
ClientRig::ClientRig(QString helperSocketPath, const devbackend::RealPeer &peer, QUrl publicIpEchoUrl,
                     vpn::VpnTimings timings, std::optional<devbackend::RealPeer> secondPeer)
    : m_graph(rigSettings(m_profile.path(), m_backend.baseUrl(), std::move(publicIpEchoUrl)), &m_registry)
{
    // QTemporaryDir does not throw when the folder cannot be made, so its state has to be asked
    // for.
    if (!m_profile.isValid()) {
        throw std::runtime_error("cannot make the client's profile folder");
    }
    // The peer behind machine 1. A second peer is tied to machine 2 by its ID, which must match
    // the ID in kTwoMachineCatalogue.
    m_backend.server().setRealPeer(peer);
    if (secondPeer) {
        m_backend.server().setMachineRealPeer(kSecondMachineId, std::move(*secondPeer));
    }
    // Moving the second peer's contents out above leaves the optional engaged, so this test still
    // picks the two-machine catalogue.
    m_backend.server().setCatalogueBody(devbackend::CatalogueKind::Shared,
                                        secondPeer ? kTwoMachineCatalogue : kCatalogue);
    // An empty but successful list, so the location in the shared catalogue is the only one on
    // offer.
    m_backend.server().setCatalogueBody(devbackend::CatalogueKind::Dedicated,
                                        R"({"status": true, "dedicated_servers": []})");

    // The system back-end does its work through the helper listening on this socket, so the path
    // must be that of the helper the test runs.
    plugins::WireGuardSettings tunnel;
    tunnel.backend = plugins::WireGuardBackend::system;
    tunnel.helperSocketPath = std::move(helperSocketPath);
    engine::PluginRegistrar registrar = m_registry.registrarFor(QStringLiteral("wireguard"));
    plugins::registerWireGuardPlugin(registrar, tunnel);
    // Looked up after the plug-in has registered. The VPN repository's factory below captures the
    // pointer; the registry is declared before the graph and therefore outlives it.
    engine::Channel *channel = m_registry.channel(QLatin1String(engine::channels::kWireGuard));

    // The catalogue is fetched with the backend's token, as for a signed-in user, so a connect
    // can move on to the location's other machine.
    m_graph.overrideWith<servers::HomeRepository>([](core::StateGraph &graph) {
        return std::make_unique<servers::HomeRepository>(
            backend::createHttpClient(),
            servers::HomeRepository::Settings{
                .readAccessToken = [] { return fixed(testsupport::BackendFixture::accessToken()); },
                .listTimeLimit = std::chrono::seconds(10),
                .config = graph.config()});
    });
    // Empty braces leave the home controller's own timings at their defaults; the rig's timings go
    // only to the two VPN objects below.
    m_graph.overrideWith<servers::HomeController>([](core::StateGraph &graph) {
        return std::make_unique<servers::HomeController>(
            graph, servers::HomeController::Settings{.timings = {}, .readDeviceId = deviceId});
    });
    // The timings are captured by value here and in the next override, so repository and
    // controller work to the same limits even after the constructor's argument is gone.
    m_graph.overrideWith<vpn::VpnRepository>([channel, timings](core::StateGraph &graph) {
        return std::make_unique<vpn::VpnRepository>(
            graph, backend::createHttpClient(), *channel,
            vpn::VpnRepository::Settings{
                .readAccessToken = [] { return fixed(testsupport::BackendFixture::accessToken()); },
                .readAppAccountToken = [] { return fixed(QStringLiteral("tunnel-lab-app-token")); },
                .readDeviceId = deviceId,
                .timings = timings,
            });
    });
    m_graph.overrideWith<vpn::VpnController>([timings](core::StateGraph &graph) {
        return std::make_unique<vpn::VpnController>(graph, vpn::VpnController::Settings{.timings = timings});
    });
}

// Defined here and not in the header, because destroying the unique_ptr needs the complete
// ReconnectTriggers type, which the header only declares.
ClientRig::~ClientRig() = default;

// Both plug-ins must be registered before the triggers are made, since the triggers are built from
// their two channels. The triggers are the last member declared, so they are destroyed before the
// graph and the registry they refer to.
void ClientRig::followPlatformEvents(std::chrono::milliseconds underlaySettle)
{
    using namespace engine::channels;
    engine::PluginRegistrar powerRegistrar = m_registry.registrarFor(QLatin1String(kPower));
    // The empty watchSleep means no real sleep signal is subscribed to; the test announces sleep
    // itself through the plug-in kept in m_power.
    m_power = plugins::registerPowerPlugin(powerRegistrar, {.watchSleep = [](plugins::PowerPlugin &) {}});
    engine::PluginRegistrar connectivityRegistrar = m_registry.registrarFor(QLatin1String(kConnectivity));
    plugins::ConnectivitySources connectivity;
    connectivity.underlaySettle = underlaySettle;
    plugins::registerConnectivityPlugin(connectivityRegistrar, connectivity);
    m_reconnectTriggers = std::make_unique<shell::ReconnectTriggers>(
        *m_registry.channel(QLatin1String(kPower)), *m_registry.channel(QLatin1String(kConnectivity)),
        shell::reconnectTargetOf(m_graph));
}

plugins::PowerPlugin &ClientRig::power()
{
    // The pointer stays null until followPlatformEvents() has run, so a wrong order of calls ends
    // in a clear exception and not in a null dereference.
    if (!m_power) {
        throw std::logic_error("followPlatformEvents() first");
    }
    return *m_power;
}

void ClientRig::start()
{
    // The catalogue comes first and is waited for, so the locations are loaded before the VPN side
    // reports its first state.
    testsupport::await(servers::homeProvider(m_graph).fetchServers());
    testsupport::await(vpn().firstState());
}

vpn::VpnController &ClientRig::vpn() { return vpn::vpnProvider(m_graph); }

engine::Channel &ClientRig::tunnelChannel() { return *m_registry.channel(QLatin1String(engine::channels::kWireGuard)); }

// Changes only the stored preference; nothing here tells the controller directly.
void ClientRig::setKillSwitch(bool on)
{
    storage::PreferencesStore *preferences = testsupport::await(storage::PreferencesStore::open());
    testsupport::await(preferences->setBool(QLatin1String(storage::keys::kKillSwitch), on));
}

vpn::VpnTimings ClientRig::labTimings()
{
    using namespace std::chrono_literals;
    // Fields not set below keep their defaults. Limits are in seconds while polls and delays are
    // in milliseconds: a 5 s wait polled every 50 ms has room for about 100 looks.
    vpn::VpnTimings timings;
    timings.firstIpRefreshDelay = 50ms;
    timings.connectTimeoutFailover = 10s;
    timings.connectTimeoutSingle = 10s;
    timings.tunnelStartLimit = 5s;
    timings.tunnelUpWait = 5s;
    timings.tunnelUpPoll = 50ms;
    timings.tunnelUpRecheck = 50ms;
    timings.configRequestLimit = 3s;
    timings.failoverBudget = 8s;
    timings.ipRefreshDelayConnected = 100ms;
    timings.ipRefreshDelayOtherwise = 50ms;
    timings.publicIpLimit = 2s;
    return timings;
}

// Goes straight to the repository, past the controller, and asks for machine 1 even when the rig
// has two. It returns the task without waiting, so the caller has to await it.
QCoro::Task<QString> ClientRig::requestConfig() { return vpn::vpnRepositoryProvider(m_graph).requestConfig(kMachineId); }

} // namespace tunneltest
