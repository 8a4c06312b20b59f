// The connection procedures run for real: VpnController and VpnRepository against the local
// backend over loopback and the simulated tunnel plug-in, with every duration shortened.

#include "app/backend/gate_handlers.h"
#include "app/backend/http_client_scope.h"
#include "app/servers/home_controller.h"
#include "app/servers/home_repository.h"
#include "app/shell/app_config.h"
#include "app/shell/state_graph.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"
#include "app/vpn/connection_timestamp.h"
#include "app/vpn/vpn_controller.h"
#include "app/vpn/vpn_repository.h"

#include "plugins/wireguard/wireguard_plugin.h"

#include "engine/channel.h"
#include "engine/channel_names.h"
#include "engine/plugin_registry.h"

#include "support/backend_fixture.h"
#include "support/log_capture.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using devbackend::CannedResponse;
using devbackend::CatalogueKind;
using testsupport::await;
using vpn::VpnState;
using vpn::VpnStatus;

Q_DECLARE_METATYPE(devbackend::CannedResponse)

namespace vpn {
char *toString(VpnStatus status) { return QTest::toString(toText(status)); }
} // namespace vpn

namespace {

const QString kDeviceId = QStringLiteral("device-under-test");
const std::string kConfigPath = "/api/vpn/wireguard/config";
constexpr auto kWireGuard = vpn::VpnProtocol::wireguard;

QString key(const char *name) { return QLatin1String(name); }

storage::PreferencesStore &preferences() { return *await(storage::PreferencesStore::open()); }

vpn::VpnTimings shortTimings()
{
    vpn::VpnTimings t;
    t.statusPollInterval = 40ms;
    t.syncOnceDelay = 40ms;
    t.tickerInterval = 40ms;
    t.firstIpRefreshDelay = 10ms;
    t.connectTimeoutFailover = 4s;
    t.connectTimeoutSingle = 4s;
    t.tunnelStartLimit = 1s;
    t.tunnelUpWait = 300ms;
    t.tunnelUpPoll = 20ms;
    t.tunnelUpRecheck = 20ms;
    t.adoptionEmbargo = 400ms;
    t.configRequestLimit = 2s;
    t.failoverBudget = 3s;
    t.postConnectCheckDelay = 60ms;
    t.failedMachineAvoidance = 700ms;
    t.switchFetchPause = 20ms;
    t.switchAttemptPause = 20ms;
    t.oldTunnelDropPause = 10ms;
    t.ipRefreshDelayConnected = 20ms;
    t.ipRefreshDelayOtherwise = 10ms;
    t.publicIpLimit = 2s;
    return t;
}

plugins::WireGuardSettings tunnelSettings()
{
    plugins::WireGuardSettings settings;
    settings.backend = plugins::WireGuardBackend::simulated;
    settings.simulated.preparingDelay = 10ms;
    settings.simulated.connectingDelay = 30ms;
    settings.simulated.disconnectingDelay = 10ms;
    return settings;
}

QCoro::Task<std::optional<QString>> fixed(std::optional<QString> value) { co_return value; }

// The VPS ids of the configuration requests the backend received, in order.
QList<qint64> requestedIds(devbackend::Server &server)
{
    QList<qint64> ids;
    for (const devbackend::RecordedRequest &request : server.requests("POST", kConfigPath)) {
        ids.append(QJsonDocument::fromJson(QByteArray::fromStdString(request.body))
                       .object()
                       .value(QStringLiteral("vps_server_id"))
                       .toInteger());
    }
    return ids;
}

CannedResponse failure(int status, const std::string &message)
{
    return CannedResponse::json(status, R"({"status":false,"message":")" + message + R"("})");
}

// A configuration the tunnel accepts, for starting it behind the controller's back.
QString validConfig()
{
    return QStringLiteral("[Interface]\nPrivateKey = yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=\n"
                          "Address = 10.7.0.2/32\n[Peer]\nPublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\n"
                          "Endpoint = fra-1.vpn.test:51820\nAllowedIPs = 0.0.0.0/0");
}

// (status, isGettingConfig) of each record, repeats folded.
QList<QPair<VpnStatus, bool>> phases(const QList<VpnState> &states)
{
    QList<QPair<VpnStatus, bool>> result;
    for (const VpnState &state : states) {
        const QPair<VpnStatus, bool> phase{state.status, state.isGettingConfig};
        if (result.isEmpty() || result.last() != phase) {
            result.append(phase);
        }
    }
    return result;
}

} // namespace

class VpnControllerTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dataDir.isValid());
        m_backend = std::make_unique<testsupport::BackendFixture>();
        testsupport::useTestSettings({.dataDir = m_dataDir.path(), .backendBaseUrl = m_backend->baseUrl()});
        shell::AppConfig config = shell::AppConfig::current();
        config.publicIpEchoUrl = m_backend->url(QStringLiteral("/ip"));
        shell::AppConfig::setCurrent(config);
    }

    void init()
    {
        devbackend::Server &server = m_backend->server();
        server.clearScenario();
        server.clearRequests();
        server.loadCatalogueFile(CatalogueKind::Shared, std::filesystem::path(VPN_FIXTURES) / "catalogue.json");
        server.setCatalogueBody(CatalogueKind::Dedicated, R"({"status": true, "dedicated_servers": []})");
        for (const char *name : {storage::keys::kDuration, storage::keys::kConnectTime, storage::keys::kCurrentServer,
                                 storage::keys::kCurrentVpsServerId, storage::keys::kIsFastestSelected,
                                 storage::keys::kLastServerIndex, storage::keys::kLastSubServerIndex,
                                 storage::keys::kIsDedicatedSelected, storage::keys::kCurrentWireguardIp}) {
            await(preferences().remove(key(name)));
        }
        m_timings = shortTimings();
        m_tunnel = tunnelSettings();
        m_log = std::make_unique<testsupport::LogCapture>();
        m_states.clear();
        m_logoutRequests = 0;
        backend::setLogoutRequestTarget([this](shell::StateGraph &) { ++m_logoutRequests; });
    }

    void cleanup()
    {
        backend::setLogoutRequestTarget({});
        m_graph.reset();
        m_registry.reset();
        QTest::qWait(20); // lets deferred deletions run
        m_log.reset();
    }

    // -- connect --------------------------------------------------------------------------

    void successPath()
    {
        vpn::VpnController &vpn = start();
        await(vpn.connect(kWireGuard, QStringLiteral("fra-1.vpn.test"), 101, false));

        QCOMPARE(vpn.state()->status, VpnStatus::connected);
        QCOMPARE(vpn.state()->currentServer, std::optional<QString>(QStringLiteral("fra-1.vpn.test")));
        QVERIFY(vpn.state()->connectionStartTime);
        QVERIFY(!vpn.state()->errorMessage);
        const QList<QPair<VpnStatus, bool>> expected{{VpnStatus::disconnected, false},
                                                     {VpnStatus::connecting, true},
                                                     {VpnStatus::connecting, false},
                                                     {VpnStatus::connected, false}};
        QCOMPARE(phases(m_states), expected);
        QCOMPARE(requestedIds(m_backend->server()), QList<qint64>{101});

        // What the tunnel got: prepared (default DNS, all routes) and without any key in the log.
        const QString handed = repository().lastConfig().value_or(QString());
        QVERIFY2(handed.contains(QStringLiteral("DNS = 1.1.1.1, 1.0.0.1")), qPrintable(handed));
        QVERIFY(handed.contains(QStringLiteral("AllowedIPs = 0.0.0.0/0, ::/0")));
        QCOMPARE(stage(), QStringLiteral("connected"));

        QCOMPARE(preferences().getString(key(storage::keys::kCurrentServer)),
                 std::optional<QString>(QStringLiteral("fra-1.vpn.test")));
        QCOMPARE(preferences().getInt(key(storage::keys::kCurrentVpsServerId)), std::optional<qint64>(101));
        QVERIFY(preferences().getString(key(storage::keys::kDuration)));
        QVERIFY(preferences().getString(key(storage::keys::kConnectTime)));
        QVERIFY(preferences().getString(key(storage::keys::kCurrentWireguardIp)));
        QTRY_COMPARE(vpn.state()->currentIp, std::optional<QString>(QStringLiteral("127.0.0.1")));

        const QStringList lines = m_log->lines();
        QVERIFY(lines.filter(QStringLiteral("VPN state: VpnState(status: VpnStatus.connected")).size() >= 1);
        const QRegularExpression anyKey(QStringLiteral("[A-Za-z0-9+/]{43}="));
        for (const QString &line : lines) {
            QVERIFY2(!anyKey.match(line).hasMatch(), qPrintable(line));
        }
        QTRY_VERIFY(vpn.state()->connectedTime > 0ms);
    }

    void serviceUnavailableWithoutFastest()
    {
        vpn::VpnController &vpn = start();
        servers::homeProvider(*m_graph).selectSharedLocation(0, 0);
        QVERIFY(!servers::homeProvider(*m_graph).state().isFastestSelected);
        m_backend->server().queue("POST", kConfigPath, failure(503, "down"));

        await(vpn.connect(kWireGuard, QStringLiteral("fra-1.vpn.test"), 101));
        QCOMPARE(requestedIds(m_backend->server()), QList<qint64>{101});
        QCOMPARE(vpn.state()->status, VpnStatus::disconnected);
        QCOMPARE(vpn.state()->errorMessage,
                 std::optional<QString>(
                     QStringLiteral("Could not connect from this server right now. Please try another server.")));
        QVERIFY(!repository().lastConfig());
        QCOMPARE(stage(), QStringLiteral("disconnected"));
        QVERIFY(!preferences().getString(key(storage::keys::kDuration)));
    }

    void notFoundMovesToTheNextMachine()
    {
        vpn::VpnController &vpn = start();
        servers::HomeController &home = servers::homeProvider(*m_graph);
        QVERIFY(home.state().isFastestSelected);
        QCOMPARE(home.state().selectedServerIndex, 1); // Paris scores best
        QCOMPARE(home.state().selectedSubServerIndex, 0);
        const auto catalogueLoads = [this] { return m_backend->server().requests("GET", "/api/servers").size(); };
        const std::size_t loadsBefore = catalogueLoads();
        m_backend->server().queue("POST", kConfigPath, failure(404, "gone"));

        QList<QPair<int, int>> selections;
        home.stateHolder().listen(this, [&selections](const servers::HomeState &, const servers::HomeState &next) {
            selections.append({next.selectedServerIndex, next.selectedSubServerIndex});
        });

        await(vpn.connect(kWireGuard, QStringLiteral("par-1.vpn.test"), 201));
        QCOMPARE(requestedIds(m_backend->server()).mid(0, 2), (QList<qint64>{201, 202}));
        QCOMPARE(vpn.state()->status, VpnStatus::connected);
        QCOMPARE(vpn.state()->currentServer, std::optional<QString>(QStringLiteral("par-2.vpn.test")));
        QVERIFY(selections.contains(QPair<int, int>(1, 1))); // the selection followed the machine used
        QVERIFY(home.state().isFastestSelected);
        QTRY_COMPARE(catalogueLoads(), loadsBefore + 1); // the forced refresh after the 404
    }

    void failoverStopsAt_data()
    {
        QTest::addColumn<QList<CannedResponse>>("answers");
        QTest::addColumn<QList<qint64>>("requested");
        QTest::addColumn<QString>("message");

        CannedResponse limited = failure(429, "slow down");
        limited.headers["Retry-After"] = "7";
        QTest::newRow("429 ends failover") << QList<CannedResponse>{limited} << QList<qint64>{101}
                                           << "Too many requests. Please try again in 7 seconds.";
        QList<CannedResponse> errors;
        for (int i = 1; i <= 5; ++i) {
            errors.append(failure(500, "boom " + std::to_string(i)));
        }
        QTest::newRow("four 500s, never a fifth") << errors << QList<qint64>{101, 102, 103, 201} << "boom 4 (HTTP 500)";
        QTest::newRow("401 ends failover")
            << QList<CannedResponse>{failure(401, "Token revoked.")} << QList<qint64>{101} << "Token revoked.";
        CannedResponse malformed = CannedResponse::json(200, "{\"status\": true, \"data\": ");
        QTest::newRow("malformed 200 ends failover") << QList<CannedResponse>{malformed} << QList<qint64>{101}
                                                     << "Failed to get server details. Please try another server.";
    }

    void failoverStopsAt()
    {
        QFETCH(QList<CannedResponse>, answers);
        QFETCH(QList<qint64>, requested);
        QFETCH(QString, message);
        vpn::VpnController &vpn = start();
        for (const CannedResponse &answer : answers) {
            m_backend->server().queue("POST", kConfigPath, answer);
        }
        await(vpn.connect(kWireGuard, QStringLiteral("fra-1.vpn.test"), 101, true));
        QCOMPARE(requestedIds(m_backend->server()), requested);
        QCOMPARE(vpn.state()->status, VpnStatus::disconnected);
        QCOMPARE(vpn.state()->errorMessage, std::optional<QString>(message));
        QVERIFY(!repository().lastConfig());
    }

    void tunnelNeverUpInFailoverMode()
    {
        m_tunnel.simulated.unreachableServers = {"fra-1.vpn.test", "fra-2.vpn.test", "fra-3.vpn.test", "par-1.vpn.test",
                                                 "lon-1.vpn.test"};
        vpn::VpnController &vpn = start();
        await(vpn.connect(kWireGuard, QStringLiteral("fra-1.vpn.test"), 101, true));

        QCOMPARE(requestedIds(m_backend->server()), (QList<qint64>{101, 102, 103, 201}));
        QCOMPARE(vpn.state()->status, VpnStatus::disconnected);
        QCOMPARE(vpn.state()->errorMessage,
                 std::optional<QString>(QStringLiteral("Tunnel did not establish within 20s")));
        for (qint64 id : {101, 102, 103, 201}) {
            QVERIFY2(vpn.failedAt().contains(id), qPrintable(QString::number(id)));
        }
        QCOMPARE(m_log->lines().filter(QStringLiteral("Error connecting to VPN (attempt ")).size(), 4);
        QTRY_COMPARE(stage(), QStringLiteral("disconnected"));
        QVERIFY(!preferences().getString(key(storage::keys::kDuration)));
    }

    void permissionRefused()
    {
        m_tunnel.simulated.refusePermission = true;
        vpn::VpnController &vpn = start();
        await(vpn.connect(kWireGuard, QStringLiteral("fra-1.vpn.test"), 101, true));
        QCOMPARE(requestedIds(m_backend->server()), QList<qint64>{101});
        QCOMPARE(vpn.state()->status, VpnStatus::disconnected);
        QVERIFY(!vpn.state()->errorMessage);
        QVERIFY(!vpn.state()->isGettingConfig);
        QVERIFY(!preferences().getString(key(storage::keys::kDuration)));
    }

    void missingAccessTokenRequestsLogout()
    {
        m_accessToken = std::nullopt;
        vpn::VpnController &vpn = start();
        await(vpn.connect(kWireGuard, QStringLiteral("fra-1.vpn.test"), 101, true));
        m_accessToken = testsupport::BackendFixture::accessToken();
        QCOMPARE(m_logoutRequests, 1);
        QVERIFY(requestedIds(m_backend->server()).isEmpty());
        QCOMPARE(vpn.state()->errorMessage, std::optional<QString>(QStringLiteral("Unauthenticated.")));
    }

    void timeOutWhileTheConfigurationIsRequested()
    {
        m_timings.connectTimeoutSingle = 250ms;
        vpn::VpnController &vpn = start();
        CannedResponse slow = m_issueLater;
        m_backend->server().queue("POST", kConfigPath, slow);

        bool finished = false;
        startConnect(vpn, QStringLiteral("fra-1.vpn.test"), 101, false, &finished);
        QTRY_COMPARE_WITH_TIMEOUT(
            vpn.state()->errorMessage,
            std::optional<QString>(QStringLiteral("Connection timed out. The server may be unreachable.")), 700);
        QVERIFY(!finished); // the answer is still on its way
        QCOMPARE(vpn.state()->status, VpnStatus::disconnected);
        const qsizetype published = m_states.size();
        QTRY_VERIFY_WITH_TIMEOUT(finished, 3000);
        QTest::qWait(100);
        QCOMPARE(m_states.size(), published); // nothing after the time-out
        QCOMPARE(stage(), QStringLiteral("disconnected"));

        // A tunnel that comes up anyway is taken down by the next synchronisation.
        startTunnelDirectly();
        QTRY_COMPARE(stage(), QStringLiteral("connected"));
        await(vpn.applyTunnelStatus(VpnStatus::connected));
        QTRY_COMPARE(stage(), QStringLiteral("disconnected"));
        QCOMPARE(vpn.state()->status, VpnStatus::disconnected);
        QCOMPARE(m_states.size(), published);
    }

    void disconnectDuringTheTunnelUpWait()
    {
        m_tunnel.simulated.unreachableServers = {"fra-1.vpn.test"};
        m_timings.tunnelUpWait = 2s;
        vpn::VpnController &vpn = start();
        bool finished = false;
        startConnect(vpn, QStringLiteral("fra-1.vpn.test"), 101, false, &finished);
        QTRY_VERIFY(vpn.state()->status == VpnStatus::connecting && !vpn.state()->isGettingConfig);
        await(vpn.disconnect());
        QCOMPARE(vpn.state()->status, VpnStatus::disconnected);
        const qsizetype published = m_states.size();
        QTRY_VERIFY_WITH_TIMEOUT(finished, 1000);
        QCOMPARE(m_states.size(), published);
        QCOMPARE(vpn.state()->status, VpnStatus::disconnected);
        QVERIFY(!vpn.state()->errorMessage);
        QCOMPARE(stage(), QStringLiteral("disconnected"));
    }

    void disconnectWhenStopFails()
    {
        vpn::VpnController &vpn = start();
        await(vpn.connect(kWireGuard, QStringLiteral("fra-1.vpn.test"), 101, false));
        tunnelChannel().setUnavailable(QStringLiteral("the tunnel service stopped answering"));
        await(vpn.disconnect());
        QCOMPARE(vpn.state()->status, VpnStatus::disconnected);
        QVERIFY(!m_log->lines().filter(QStringLiteral("Direct stopVpn failed: ")).isEmpty());
    }

    // -- adoption and start-up ----------------------------------------------------------------

    void adoptionAndItsEmbargo()
    {
        vpn::VpnController &vpn = start();
        startTunnelDirectly();
        QTRY_COMPARE(stage(), QStringLiteral("connected"));
        await(vpn.connect(kWireGuard, QStringLiteral("fra-1.vpn.test"), 101, false));
        QCOMPARE(vpn.state()->status, VpnStatus::connected);
        QVERIFY(requestedIds(m_backend->server()).isEmpty()); // taken over, nothing requested

        await(vpn.disconnect());
        startTunnelDirectly();
        QTRY_COMPARE(stage(), QStringLiteral("connected"));
        await(vpn.connect(kWireGuard, QStringLiteral("fra-1.vpn.test"), 101, false));
        QCOMPARE(requestedIds(m_backend->server()), QList<qint64>{101}); // right after a failure: a new tunnel

        await(vpn.disconnect());
        QTest::qWait(static_cast<int>(m_timings.adoptionEmbargo.count()) + 50);
        startTunnelDirectly();
        QTRY_COMPARE(stage(), QStringLiteral("connected"));
        await(vpn.connect(kWireGuard, QStringLiteral("fra-1.vpn.test"), 101, false));
        QCOMPARE(vpn.state()->status, VpnStatus::connected);
        QCOMPARE(requestedIds(m_backend->server()), QList<qint64>{101}); // adopted again
    }

    void halfOpenTunnelAtStart()
    {
        m_tunnel.simulated.unreachableServers = {"fra-1.vpn.test"};
        createRig();
        await(preferences().setString(key(storage::keys::kDuration), QStringLiteral("2025-01-01 10:00:00.000")));
        startTunnelDirectly();
        QTRY_COMPARE(stage(), QStringLiteral("connecting"));

        const VpnState first = await(vpn::vpnProvider(*m_graph).firstState());
        QCOMPARE(first.status, VpnStatus::disconnected);
        QCOMPARE(first.currentIp, std::optional<QString>(QStringLiteral("Unknown")));
        QVERIFY(!first.currentServer);
        QCOMPARE(stage(), QStringLiteral("disconnected"));
        QVERIFY(!preferences().getString(key(storage::keys::kDuration)));
    }

    void connectedAtStartCountsFromTheStoredStart_data()
    {
        QTest::addColumn<QString>("duration"); // "": absent
        QTest::addColumn<bool>("hasStart");
        QTest::newRow("connectTime when duration is absent") << "" << true;
        QTest::newRow("unparsable duration") << "not a time" << false;
    }

    void connectedAtStartCountsFromTheStoredStart()
    {
        QFETCH(QString, duration);
        QFETCH(bool, hasStart);
        createRig();
        const QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);
        await(preferences().setString(key(storage::keys::kConnectTime), vpn::timestampText(hourAgo)));
        if (!duration.isEmpty()) {
            await(preferences().setString(key(storage::keys::kDuration), duration));
        }
        await(preferences().setString(key(storage::keys::kCurrentServer), QStringLiteral("fra-1.vpn.test")));
        startTunnelDirectly();
        QTRY_COMPARE(stage(), QStringLiteral("connected"));

        const VpnState first = await(vpn::vpnProvider(*m_graph).firstState());
        QCOMPARE(first.status, VpnStatus::connected);
        QCOMPARE(first.currentServer, std::optional<QString>(QStringLiteral("fra-1.vpn.test")));
        QCOMPARE(first.connectionStartTime.has_value(), hasStart);
        if (hasStart) {
            QCOMPARE(first.connectionStartTime->toMSecsSinceEpoch(), hourAgo.toMSecsSinceEpoch());
            QVERIFY(first.connectedTime >= 3600s);
        } else {
            QCOMPARE(first.connectedTime, 0ms);
        }
    }

    void pollingFollowsTheTunnel()
    {
        vpn::VpnController &vpn = start();
        await(vpn.startStatusPolling());
        startTunnelDirectly();
        QTRY_COMPARE(vpn.state()->status, VpnStatus::connected);
        QVERIFY(preferences().getString(key(storage::keys::kDuration)));
        await(repository().stopTunnel());
        QTRY_COMPARE(vpn.state()->status, VpnStatus::disconnected);
        QVERIFY(!vpn.state()->connectionStartTime);
        QCOMPARE(vpn.state()->connectedTime, 0ms);
    }

    // -- fastest switching ------------------------------------------------------------------

    void switchesToTheBestMachine()
    {
        vpn::VpnController &vpn = start();
        await(vpn.connect(kWireGuard, QStringLiteral("fra-2.vpn.test"), 102, true));
        QCOMPARE(vpn.state()->currentServer, std::optional<QString>(QStringLiteral("fra-2.vpn.test")));
        // The selection followed to FRA 1, whose best machine is 101: the check moves the tunnel.
        QTRY_COMPARE(vpn.state()->currentServer, std::optional<QString>(QStringLiteral("fra-1.vpn.test")));
        QTRY_COMPARE(vpn.state()->status, VpnStatus::connected);
        QTRY_VERIFY(!vpn.isSwitchInProgress());
        QCOMPARE(requestedIds(m_backend->server()), (QList<qint64>{102, 101}));
        QVERIFY(!m_log->lines().filter(QStringLiteral("Fastest switch: connected to fra-1.vpn.test")).isEmpty());
        QVERIFY(!vpn.failedAt().contains(101));
    }

    void unauthorisedFetchMarksTheMachineAndAvoidsIt()
    {
        vpn::VpnController &vpn = start();
        await(vpn.connect(kWireGuard, QStringLiteral("fra-2.vpn.test"), 102, true));
        m_backend->server().queue("POST", kConfigPath, failure(401, "Unauthenticated."));
        QTRY_VERIFY(vpn.failedAt().contains(101));
        QTRY_VERIFY(!vpn.isSwitchInProgress());
        QCOMPARE(requestedIds(m_backend->server()), (QList<qint64>{102, 101})); // one fetch only
        QCOMPARE(vpn.state()->currentServer, std::optional<QString>(QStringLiteral("fra-2.vpn.test")));
        QCOMPARE(stage(), QStringLiteral("connected")); // the old tunnel stays up

        // Within the avoidance window a new trigger does not switch; after it, one does.
        retriggerTheCheckOnFra1();
        QTest::qWait(static_cast<int>(m_timings.postConnectCheckDelay.count()) * 3);
        QCOMPARE(requestedIds(m_backend->server()).size(), 2);
        QTest::qWait(static_cast<int>(m_timings.failedMachineAvoidance.count()));
        retriggerTheCheckOnFra1();
        QTRY_COMPARE(vpn.state()->currentServer, std::optional<QString>(QStringLiteral("fra-1.vpn.test")));
    }

    void threeFailedAttemptsFallBack()
    {
        m_tunnel.simulated.unreachableServers = {"fra-1.vpn.test"};
        m_timings.tunnelUpWait = 80ms;
        vpn::VpnController &vpn = start();
        await(vpn.connect(kWireGuard, QStringLiteral("fra-2.vpn.test"), 102, true));
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_log->lines().filter(QStringLiteral("Fastest switch: falling back to fra-2")).isEmpty(), 8000);
        QTRY_VERIFY_WITH_TIMEOUT(!vpn.isSwitchInProgress(), 4000);
        QCOMPARE(m_log->lines().filter(QStringLiteral("Fastest switch: attempt ")).size(), 3);
        QVERIFY(vpn.failedAt().contains(101));
        QCOMPARE(vpn.state()->status, VpnStatus::connected);
        QCOMPARE(vpn.state()->currentServer, std::optional<QString>(QStringLiteral("fra-2.vpn.test")));
    }

    void noFallbackWithoutAnOldMachine()
    {
        m_tunnel.simulated.unreachableServers = {"fra-1.vpn.test"};
        m_timings.tunnelUpWait = 80ms;
        vpn::VpnController &vpn = start();
        servers::homeProvider(*m_graph).selectSharedLocation(2, 0); // London: no check interferes
        await(vpn.switchToFastest(machine(101, "fra-1.vpn.test"), QStringLiteral("elsewhere.example")));
        QVERIFY(vpn.failedAt().contains(101));
        QVERIFY(m_log->lines().filter(QStringLiteral("falling back")).isEmpty());
        QVERIFY(!requestedIds(m_backend->server()).contains(102));
        QCOMPARE(vpn.state()->status, VpnStatus::disconnected);
        QVERIFY(!vpn.isSwitchInProgress());
    }

    // A tunnel found at start on the best machine's ip is on the best machine.
    void noSwitchWhenConnectedToTheBestMachinesIp()
    {
        createRig();
        await(preferences().setString(key(storage::keys::kCurrentServer), QStringLiteral("198.51.100.21")));
        startTunnelDirectly();
        QTRY_COMPARE(stage(), QStringLiteral("connected"));
        vpn::VpnController &vpn = vpn::vpnProvider(*m_graph);
        const VpnState first = await(vpn.firstState());
        QCOMPARE(first.currentServer, std::optional<QString>(QStringLiteral("198.51.100.21")));
        QCOMPARE(servers::homeProvider(*m_graph).state().selectedServerIndex, 1); // Paris, best machine 201
        await(servers::homeProvider(*m_graph).fetchServers(true));
        QTest::qWait(static_cast<int>(m_timings.postConnectCheckDelay.count()) * 4);
        QVERIFY(requestedIds(m_backend->server()).isEmpty());
        QVERIFY(m_log->lines().filter(QStringLiteral("Fastest changed")).isEmpty());
    }

    void noSwitchForADedicatedLocation()
    {
        vpn::VpnController &vpn = start();
        await(vpn.connect(kWireGuard, QStringLiteral("fra-2.vpn.test"), 102, false));
        QCOMPARE(vpn.state()->status, VpnStatus::connected);
        {
            m_backend->server().setCatalogueBody(
                CatalogueKind::Dedicated,
                R"({"status": true, "dedicated_servers": [{"id": 90, "name": "Mine", "status": true, "type": "dedicated",
                    "sub_servers": [{"id": 901, "name": "Zürich", "vps_server_id": 9001,
                    "vps_server": {"id": 9001, "domain": "zrh.vpn.test", "ip_address": "192.0.2.90", "status": "active"}}]}]})");
            await(servers::homeProvider(*m_graph).fetchServers(true));
            servers::homeProvider(*m_graph).selectDedicatedLocation(0, 0);
            // Marked as chosen by the fastest rule, a dedicated selection is still never switched.
            servers::VpsServer dedicated;
            dedicated.id = 9001;
            servers::homeProvider(*m_graph).selectNodeForVps(dedicated, true);
            QVERIFY(servers::homeProvider(*m_graph).state().selectedIsDedicatedServer);
            QVERIFY(servers::homeProvider(*m_graph).state().isFastestSelected);
        }
        const qsizetype requests = requestedIds(m_backend->server()).size();
        QTest::qWait(static_cast<int>(m_timings.postConnectCheckDelay.count()) * 4);
        QCOMPARE(requestedIds(m_backend->server()).size(), requests);
        QVERIFY(m_log->lines().filter(QStringLiteral("Fastest changed")).isEmpty());
    }

    // -- public IP --------------------------------------------------------------------------

    void ipRefreshKeepsTheLastGoodAddress_data()
    {
        QTest::addColumn<CannedResponse>("answer");
        QTest::addColumn<QString>("logged");
        QTest::newRow("503") << CannedResponse::text(503, "busy") << "Failed to get IP - Status: 503";
        QTest::newRow("0.0.0.0") << CannedResponse::text(200, " 0.0.0.0\n") << "";
        QTest::newRow("Unknown") << CannedResponse::text(200, "Unknown") << "";
    }

    void ipRefreshKeepsTheLastGoodAddress()
    {
        QFETCH(CannedResponse, answer);
        QFETCH(QString, logged);
        vpn::VpnController &vpn = start();
        QTRY_COMPARE(vpn.state()->currentIp, std::optional<QString>(QStringLiteral("127.0.0.1")));
        m_backend->server().pin("GET", "/ip", answer);
        await(vpn.refreshPublicIp());
        QCOMPARE(vpn.state()->currentIp, std::optional<QString>(QStringLiteral("127.0.0.1")));
        QCOMPARE(m_backend->server().requests("GET", "/ip").size(), std::size_t(1));
        if (!logged.isEmpty()) {
            QVERIFY(!m_log->lines().filter(logged).isEmpty());
        }
    }

    void ipRefreshRequestedDuringOneIsDropped()
    {
        vpn::VpnController &vpn = start();
        QTRY_COMPARE(vpn.state()->currentIp, std::optional<QString>(QStringLiteral("127.0.0.1")));
        m_backend->server().clearRequests();
        bool first = false;
        startRefresh(vpn, &first);
        await(vpn.refreshPublicIp()); // returns at once: one is already waiting
        QVERIFY(!first);
        QTRY_VERIFY(first);
        QCOMPARE(m_backend->server().requests("GET", "/ip").size(), std::size_t(1));
    }

    void ipRefreshSkippedWhenNoLongerConnected()
    {
        m_timings.ipRefreshDelayConnected = 300ms;
        vpn::VpnController &vpn = start();
        QTRY_COMPARE(vpn.state()->currentIp, std::optional<QString>(QStringLiteral("127.0.0.1")));
        await(vpn.connect(kWireGuard, QStringLiteral("fra-1.vpn.test"), 101, false));
        m_backend->server().clearRequests(); // the connect's own refresh now waits its 300 ms
        await(vpn.disconnect());
        QTest::qWait(450);
        QVERIFY(m_backend->server().requests("GET", "/ip").empty());
    }

private:
    static servers::VpsServer machine(qint64 id, const char *domain)
    {
        servers::VpsServer vps;
        vps.id = id;
        vps.domain = QLatin1String(domain);
        return vps;
    }

    // Two selection changes that end on FRA 1 (best machine 101), each restarting the check.
    void retriggerTheCheckOnFra1()
    {
        servers::HomeController &home = servers::homeProvider(*m_graph);
        home.selectNodeForVps(machine(103, "fra-3.vpn.test"), true);
        home.selectNodeForVps(machine(102, "fra-2.vpn.test"), true);
        QCOMPARE(home.state().selectedSubServerIndex, 0);
    }

    void createRig()
    {
        m_registry = std::make_unique<engine::PluginRegistry>();
        engine::PluginRegistrar registrar = m_registry->registrarFor(QStringLiteral("wireguard"));
        plugins::registerWireGuardPlugin(registrar, m_tunnel);

        m_graph = std::make_unique<shell::StateGraph>();
        m_graph->overrideWith<servers::HomeRepository>([](shell::StateGraph &) {
            return std::make_unique<servers::HomeRepository>(
                backend::createHttpClient(),
                servers::HomeRepository::Settings{
                    .readAccessToken = [] { return fixed(testsupport::BackendFixture::accessToken()); },
                    .listTimeLimit = 3s,
                });
        });
        m_graph->overrideWith<servers::HomeController>([](shell::StateGraph &graph) {
            return std::make_unique<servers::HomeController>(
                graph, servers::HomeController::Settings{
                           .timings = {.emptyListRetryDelay = 50ms},
                           .readDeviceId = []() -> QCoro::Task<QString> { co_return kDeviceId; },
                       });
        });
        engine::Channel *channel = &tunnelChannel();
        m_graph->overrideWith<vpn::VpnRepository>([this, channel](shell::StateGraph &graph) {
            return std::make_unique<vpn::VpnRepository>(
                graph, backend::createHttpClient(), *channel,
                vpn::VpnRepository::Settings{
                    .readAccessToken = [this] { return fixed(m_accessToken); },
                    .readAppAccountToken = [] { return fixed(QStringLiteral("app-account-token")); },
                    .readDeviceId = []() -> QCoro::Task<QString> { co_return kDeviceId; },
                    .timings = m_timings,
                });
        });
        m_graph->overrideWith<vpn::VpnController>([this](shell::StateGraph &graph) {
            return std::make_unique<vpn::VpnController>(graph, vpn::VpnController::Settings{.timings = m_timings});
        });
        await(servers::homeProvider(*m_graph).fetchServers());
        QCOMPARE(servers::homeProvider(*m_graph).state().servers.size(), 3);
    }

    // A rig with the catalogue loaded and the first state built and its IP refresh done.
    vpn::VpnController &start()
    {
        createRig();
        vpn::VpnController &vpn = vpn::vpnProvider(*m_graph);
        await(vpn.firstState());
        QTest::qWait(60);
        m_backend->server().clearRequests();
        m_states.append(*vpn.state());
        vpn.stateHolder().listen(this, [this](const std::optional<VpnState> &, const std::optional<VpnState> &next) {
            if (next) {
                m_states.append(*next);
            }
        });
        return vpn;
    }

    engine::Channel &tunnelChannel() { return *m_registry->channel(QLatin1String(engine::channels::kWireGuard)); }
    vpn::VpnRepository &repository() { return vpn::vpnRepositoryProvider(*m_graph); }

    QString stage() { return await(tunnelChannel().invoke(QStringLiteral("stage"))).toString(); }

    // Starts a tunnel through the plug-in itself, as an earlier run or another client would.
    void startTunnelDirectly()
    {
        QVariantMap initialize{{QStringLiteral("win32ServiceName"), QStringLiteral("wg0")}};
        await(tunnelChannel().invoke(QStringLiteral("initialize"), initialize));
        QVariantMap start{{QStringLiteral("serverAddress"), QStringLiteral("fra-1.vpn.test")},
                          {QStringLiteral("wgQuickConfig"), validConfig()}};
        await(tunnelChannel().invoke(QStringLiteral("start"), start));
    }

    static QCoro::Task<> runMarking(QCoro::Task<> task, bool *finished)
    {
        co_await std::move(task);
        *finished = true;
    }

    static void startConnect(vpn::VpnController &vpn, QString address, qint64 id, bool failover, bool *finished)
    {
        runMarking(vpn.connect(kWireGuard, std::move(address), id, failover), finished);
    }

    static void startRefresh(vpn::VpnController &vpn, bool *finished) { runMarking(vpn.refreshPublicIp(), finished); }

    QTemporaryDir m_dataDir;
    std::unique_ptr<testsupport::BackendFixture> m_backend;
    std::unique_ptr<engine::PluginRegistry> m_registry;
    std::unique_ptr<shell::StateGraph> m_graph;
    std::unique_ptr<testsupport::LogCapture> m_log;
    vpn::VpnTimings m_timings;
    plugins::WireGuardSettings m_tunnel;
    QList<VpnState> m_states;
    std::optional<QString> m_accessToken = testsupport::BackendFixture::accessToken();
    int m_logoutRequests = 0;
    // A valid configuration that arrives after 1.2 s.
    CannedResponse m_issueLater = [] {
        CannedResponse slow = CannedResponse::json(
            200,
            R"({"status":true,"data":{"config":"[Interface]\nPrivateKey = yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=\nAddress = 10.7.0.2/32\n[Peer]\nPublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\nEndpoint = fra-1.vpn.test:51820\nAllowedIPs = 0.0.0.0/0"}})");
        slow.delay = 1200ms;
        return slow;
    }();
};

QTEST_GUILESS_MAIN(VpnControllerTest)
#include "tst_vpn_controller.moc"
