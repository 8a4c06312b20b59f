// The connection procedures run for real: VpnController and VpnRepository against the local
// backend over loopback and the simulated tunnel plug-in, with every duration shortened.

#include "app/account/session_service.h"
#include "app/backend/gates.h"
#include "app/backend/http_client.h"
#include "app/core/app_config.h"
#include "app/core/state_graph.h"
#include "app/servers/home_controller.h"
#include "app/servers/home_repository.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"
#include "app/vpn/connection_timestamp.h"
#include "app/vpn/tunnel_permission_refused.h"
#include "app/vpn/vpn_controller.h"
#include "app/vpn/vpn_repository.h"

#include "plugins/wireguard/wireguard_plugin.h"

#include "engine/async.h"
#include "engine/channel.h"
#include "engine/channel_names.h"
#include "engine/plugin_registry.h"

#include "vpn/recording_tunnel.h"

#include "support/backend_fixture.h"
#include "support/log_capture.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace std::chrono_literals;
using devbackend::CannedResponse;
using devbackend::CatalogueKind;
using testsupport::await;
using vpn::VpnState;
using vpn::VpnStatus;

// CannedResponse is a column type in several data tables, alone and inside a QList. QTest keeps
// table cells by meta-type, so the type has to be known to Qt's type system before addColumn and
// QFETCH can use it.
Q_DECLARE_METATYPE(devbackend::CannedResponse)

namespace vpn {
// QCOMPARE finds this overload by argument-dependent lookup, which is why it sits in namespace vpn
// and not in the anonymous namespace below. With it a failed comparison prints the status as a
// word. QTest::toString allocates the returned text, and QCOMPARE frees it.
char *toString(VpnStatus status) { return QTest::toString(toText(status)); }
} // namespace vpn

namespace {

const QString kDeviceId = QStringLiteral("device-under-test");
const std::string kConfigPath = "/api/vpn/wireguard/config";
constexpr auto kWireGuard = vpn::VpnProtocol::wireguard;

// The preference keys are plain C strings while the store takes QString; this converts them at
// each use.
QString key(const char *name) { return QLatin1String(name); }

// Opens the store at each use and keeps no copy in the fixture. The tests depend on it being the
// store the controller reads: they set the kill switch through it and expect the running
// controller to follow.
storage::PreferencesStore &preferences() { return *await(storage::PreferencesStore::open()); }

// The durations depend on each other, so changing one can change which outcome a test sees. Each
// wait must end before the limit around it, and the qWait calls in the tests are computed from
// some of these values. A test that needs other proportions changes m_timings before it calls
// start().
vpn::VpnTimings shortTimings()
{
    vpn::VpnTimings t;
    t.statusPollInterval = 40ms;
    t.syncOnceDelay = 40ms;
    t.tickerInterval = 40ms;
    t.firstIpRefreshDelay = 10ms;
    // Has to outlast a whole failover walk. Four attempts with a tunnel-up wait of 300 ms take
    // about 1.2 s, well under 4 s, so tunnelNeverUpInFailoverMode ends with the tunnel's own
    // message and not with the time-out's.
    t.connectTimeoutFailover = 4s;
    t.connectTimeoutSingle = 4s;
    t.tunnelStartLimit = 1s;
    // Ten times the simulated tunnel's connecting delay of 30 ms, so a reachable machine is up in
    // time, yet short enough that a test can sit through four waits that fail.
    t.tunnelUpWait = 300ms;
    t.lostMachineHandshakeWait = 100ms;
    t.tunnelUpPoll = 20ms;
    t.tunnelUpRecheck = 20ms;
    // adoptionAndItsEmbargo works on both sides of this limit: it connects again at once, inside
    // the 400 ms, and later after waiting 450 ms.
    t.adoptionEmbargo = 400ms;
    t.configRequestLimit = 2s;
    t.failoverBudget = 3s;
    // How long after a connect or a selection change the fastest check runs. Tests that expect no
    // switch wait three or four times this long, 180 or 240 ms, before they look.
    t.postConnectCheckDelay = 60ms;
    // Must be longer than the 180 ms that unauthorisedFetchMarksTheMachineAndAvoidsIt waits while
    // it expects no switch, or the marked machine would be free again too early.
    t.failedMachineAvoidance = 700ms;
    t.switchFetchPause = 20ms;
    t.switchAttemptPause = 20ms;
    t.oldTunnelDropPause = 10ms;
    t.ipRefreshDelayConnected = 20ms;
    t.ipRefreshDelayOtherwise = 10ms;
    t.publicIpLimit = 2s;
    return t;
}

// Settings for the simulated tunnel with short but non-zero delays, so the intermediate stages
// still occur. init() puts them in m_tunnel, and a test adds unreachable servers or a refused
// permission there before the plug-in is registered.
plugins::WireGuardSettings tunnelSettings()
{
    plugins::WireGuardSettings settings;
    settings.backend = plugins::WireGuardBackend::simulated;
    settings.simulated.preparingDelay = 10ms;
    settings.simulated.connectingDelay = 30ms;
    settings.simulated.disconnectingDelay = 10ms;
    return settings;
}

// A coroutine that yields a ready value, for the token readers in the settings. The parameter is
// taken by value, so the coroutine frame owns it and no caller's temporary has to stay alive.
QCoro::Task<std::optional<QString>> fixed(std::optional<QString> value) { co_return value; }

// The VPS ids of the configuration requests the backend received, in order.
QList<qint64> requestedIds(devbackend::Server &server)
{
    // A body that is not a JSON object, or has no numeric id, adds 0 and is not skipped. The
    // length of the list is therefore the number of configuration requests, which several tests
    // rely on.
    QList<qint64> ids;
    for (const devbackend::RecordedRequest &request : server.requests("POST", kConfigPath)) {
        ids.append(QJsonDocument::fromJson(QByteArray::fromStdString(request.body))
                       .object()
                       .value(QStringLiteral("vps_server_id"))
                       .toInteger());
    }
    return ids;
}

// An error answer in the backend's shape: failure(503, "down") has the body
// {"status":false,"message":"down"}. The message is inserted as it is, so it must not contain a
// quote, a backslash or anything else JSON would want escaped.
CannedResponse failure(int status, const std::string &message)
{
    return CannedResponse::json(status, R"({"status":false,"message":")" + message + R"("})");
}

// A configuration the tunnel accepts, for starting it behind the controller's back.
QString validConfig()
{
    return QStringLiteral("[Interface]\nPrivateKey = yAup8SN+mJEFao15oed8vzBId+xv2aVTQvLJtJ7mBbs=\n"
                          "Address = 10.7.0.2/32\n[Peer]\nPublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\n"
                          "Endpoint = fra-1.vpn.test:51820\nAllowedIPs = 0.0.0.0/0");
}

// A valid configuration answer that arrives after `delay`.
CannedResponse configAnswer(std::chrono::milliseconds delay)
{
    // The configuration sits under data.config, next to a true status. The same text is sent
    // whichever machine was asked for, so its endpoint names fra-1 even in an answer to a request
    // for another id.
    const QJsonObject body{{QStringLiteral("status"), true},
                           {QStringLiteral("data"), QJsonObject{{QStringLiteral("config"), validConfig()}}}};
    CannedResponse answer = CannedResponse::json(200, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
    answer.delay = delay;
    return answer;
}

// The helper's words for a user outside its group (zembrel-tunneld's control server).
const QString kHelperRefusal =
    QStringLiteral("The tunnel helper refused this user: permission denied (only root and members of the tunnel "
                   "helper's group may start a VPN tunnel).");
// Shown when the limit on the whole connect runs out, as opposed to the limit on one tunnel-up
// wait, which has the message below. Tests tell by the message which of the two ended a connect.
const QString kTimedOutMessage = QStringLiteral("Connection timed out. The server may be unreachable.");
// The text is fixed: it says 20s even though the tests shorten the wait, to 300 ms by default. A
// comparison must use these words and not a number computed from m_timings.
const QString kTunnelNotUpMessage = QStringLiteral("Tunnel did not establish within 20s");

// The preferences file cannot be replaced while this lives (a folder stands in its place, which
// stops even root); the store keeps answering from memory and writes again afterwards.
class UnwritablePreferences final {
public:
    // The file has to go first, because mkdir fails while something of that name exists. Once the
    // folder stands there, a write that replaces the file by renaming another onto it fails.
    explicit UnwritablePreferences(QString path) : m_path(std::move(path))
    {
        QFile::remove(m_path);
        QDir().mkdir(m_path);
    }
    // rmdir removes only an empty folder, so nothing that was put inside it would be deleted.
    // After this the path is free and the store can create its file again.
    ~UnwritablePreferences() { QDir().rmdir(m_path); }
    // A copy would remove the folder in its own destructor while the first object still counts on
    // it.
    UnwritablePreferences(const UnwritablePreferences &) = delete;
    UnwritablePreferences &operator=(const UnwritablePreferences &) = delete;

private:
    QString m_path;
};

// (status, isGettingConfig) of each record, repeats folded.
QList<QPair<VpnStatus, bool>> phases(const QList<VpnState> &states)
{
    // Only neighbouring repeats are folded. Records connecting/true, connecting/true,
    // connecting/false give two entries, while a return to an earlier phase is listed again, so an
    // unexpected step back still shows up in a comparison.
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

// Each test sets up m_timings, m_tunnel and the preferences, then calls start(), which builds
// registry, plug-in, state graph and controller and begins recording published states in m_states.
// It then drives the controller and compares three sides: the record, the requests the backend
// received, and the stage or operations of the tunnel. QTest runs init() and cleanup() around each
// test and each data row, so rows share nothing but the backend, the data folder, the preferences
// file and the members init() leaves alone.
class VpnControllerTest final : public QObject {
    Q_OBJECT

private slots:
    // One backend serves the whole run and init() empties it between tests. The settings point the
    // preferences at the temporary folder and the HTTP clients at the loopback server. The IP echo
    // address is added to m_config afterwards, which is early enough because createRig() is the
    // first to pass m_config on.
    void initTestCase()
    {
        QVERIFY(m_dataDir.isValid());
        m_backend = std::make_unique<testsupport::BackendFixture>();
        m_config = testsupport::useTestSettings({.dataDir = m_dataDir.path(), .backendBaseUrl = m_backend->baseUrl()});
        m_config.publicIpEchoUrl = m_backend->url(QStringLiteral("/ip"));
    }

    // Clears what one test could leave for the next: scripted answers, recorded requests, the
    // preferences a connect or a test writes, and the timings and tunnel settings a test may have
    // changed. It builds no controller, so a test can still adjust the settings before start() or
    // createRig().
    void init()
    {
        devbackend::Server &server = m_backend->server();
        server.clearScenario();
        server.clearRequests();
        server.loadCatalogueFile(CatalogueKind::Shared, std::filesystem::path(VPN_FIXTURES) / "catalogue.json");
        // No dedicated servers unless a test supplies some, so the shared catalogue alone decides
        // what the fastest location is.
        server.setCatalogueBody(CatalogueKind::Dedicated, R"({"status": true, "dedicated_servers": []})");
        // The preferences outlive a test. A stored duration or server from an earlier connect
        // would be picked up by the next controller's first state, and a kill switch left on would
        // make the next start bring the block.
        for (const char *name :
             {storage::keys::kDuration, storage::keys::kConnectTime, storage::keys::kCurrentServer,
              storage::keys::kCurrentVpsServerId, storage::keys::kIsFastestSelected, storage::keys::kLastServerIndex,
              storage::keys::kLastSubServerIndex, storage::keys::kIsDedicatedSelected,
              storage::keys::kCurrentWireguardIp, storage::keys::kCurrentWireguardClient, storage::keys::kAutoConnect,
              storage::keys::kKillSwitch}) {
            await(preferences().remove(key(name)));
        }
        m_timings = shortTimings();
        m_tunnel = tunnelSettings();
        m_log = std::make_unique<testsupport::LogCapture>();
        m_states.clear();
        m_logoutRequests = 0;
        // Replaces the real logout with a counter. The lambda holds this fixture, so cleanup()
        // takes it out again.
        backend::setLogoutRequestTarget([this](core::StateGraph &) { ++m_logoutRequests; });
    }

    // Takes things down against the order they were built in. The graph goes first because its
    // repository holds a reference to the tunnel channel, then the recorder that sits on the
    // channel, then the registry the channel comes from. The log capture goes last, so lines
    // written during the teardown still reach it.
    void cleanup()
    {
        backend::setLogoutRequestTarget({});
        backend::setForcedUpdateTarget({});
        m_graph.reset();
        m_recording.reset();
        m_registry.reset();
        QTest::qWait(20); // lets deferred deletions run
        m_log.reset();
    }

    // -- connect --------------------------------------------------------------------------

    void successPath()
    {
        // One machine, failover off, nothing in the way. The folded phases show the order the user
        // sees: connecting while the configuration is fetched, connecting while the tunnel starts,
        // then connected.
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

        // The preferences a later start of the app reads to restore the connection's server and
        // elapsed time, as connectedAtStartCountsFromTheStoredStart does.
        QCOMPARE(preferences().getString(key(storage::keys::kCurrentServer)),
                 std::optional<QString>(QStringLiteral("fra-1.vpn.test")));
        QCOMPARE(preferences().getInt(key(storage::keys::kCurrentVpsServerId)), std::optional<qint64>(101));
        QVERIFY(preferences().getString(key(storage::keys::kDuration)));
        QVERIFY(preferences().getString(key(storage::keys::kConnectTime)));
        QVERIFY(preferences().getString(key(storage::keys::kCurrentWireguardIp)));
        QTRY_COMPARE(vpn.state()->currentIp, std::optional<QString>(QStringLiteral("127.0.0.1")));

        const QStringList lines = m_log->lines();
        QVERIFY(lines.filter(QStringLiteral("VPN state: VpnState(status: VpnStatus.connected")).size() >= 1);
        // A WireGuard key is 32 bytes, which base64 writes as 44 characters: 43 from the alphabet
        // and one "=". The pattern matches a key of either kind anywhere in a line, so it needs no
        // list of the keys used.
        const QRegularExpression anyKey(QStringLiteral("[A-Za-z0-9+/]{43}="));
        for (const QString &line : lines) {
            QVERIFY2(!anyKey.match(line).hasMatch(), qPrintable(line));
        }
        // The elapsed time moves with the ticker, here every 40 ms, so it may still be 0 right
        // after the connect.
        QTRY_VERIFY(vpn.state()->connectedTime > 0ms);
    }

    void serviceUnavailableWithoutFastest()
    {
        // The connect is called without its failover argument, so the current selection decides.
        // Choosing a location by hand clears the fastest mark, and the 503 then ends the connect
        // after one request. Compare the next test, where the same short call moves on to another
        // machine.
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
        // No configuration was handed over, so there was no tunnel to stop and no start time to
        // store.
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
        // Counts loads of the shared catalogue. The count is taken before the connect and compared
        // with a difference of one, so it does not depend on how many loads came earlier.
        const auto catalogueLoads = [this] { return m_backend->server().requests("GET", "/api/servers").size(); };
        const std::size_t loadsBefore = catalogueLoads();
        m_backend->server().queue("POST", kConfigPath, failure(404, "gone"));

        // Collects the selections the connect passes through, because the final one alone would
        // not show that the home controller was told about the replacement machine.
        QList<QPair<int, int>> selections;
        home.stateHolder().listen(this, [&selections](const servers::HomeState &, const servers::HomeState &next) {
            selections.append({next.selectedServerIndex, next.selectedSubServerIndex});
        });

        // Again without the failover argument. The fastest location is selected this time, so the
        // 404 for 201 leads to a second request for 202, which the backend answers normally
        // because only one failure was queued.
        await(vpn.connect(kWireGuard, QStringLiteral("par-1.vpn.test"), 201));
        QCOMPARE(requestedIds(m_backend->server()), (QList<qint64>{201, 202}));
        QCOMPARE(preferences().getInt(key(storage::keys::kCurrentVpsServerId)), std::optional<qint64>(202));
        QCOMPARE(m_log->lines()
                     .filter(QStringLiteral(
                         "WireGuard failover (fastest): using vps_server_id=202 (preferred 201 was unavailable)"))
                     .size(),
                 1);
        QCOMPARE(vpn.state()->status, VpnStatus::connected);
        // The record names the machine actually used and not the address that was passed to
        // connect().
        QCOMPARE(vpn.state()->currentServer, std::optional<QString>(QStringLiteral("par-2.vpn.test")));
        QVERIFY(selections.contains(QPair<int, int>(1, 1))); // the selection followed the machine used
        QVERIFY(home.state().isFastestSelected);
        QTRY_COMPARE(catalogueLoads(), loadsBefore + 1); // the forced refresh after the 404
    }

    // Each row holds the answers to queue, the ids that must have been asked, and the message left
    // in the record. Going through the ids shows whether an answer ends the walk or lets it
    // continue: 429, 401 and an unreadable 200 stop at 101, while a 500 moves on.
    void failoverStopsAt_data()
    {
        QTest::addColumn<QList<CannedResponse>>("answers");
        QTest::addColumn<QList<qint64>>("requested");
        QTest::addColumn<QString>("message");

        CannedResponse limited = failure(429, "slow down");
        // The seconds of this header end up in the user's message: 7 gives "try again in 7
        // seconds".
        limited.headers["Retry-After"] = "7";
        QTest::newRow("429 ends failover") << QList<CannedResponse>{limited} << QList<qint64>{101}
                                           << "Too many requests. Please try again in 7 seconds.";
        QList<CannedResponse> errors;
        // Five failures are queued so that a fifth attempt would have one to consume. The message
        // must be that of the fourth, "boom 4", which also shows that the last failure is reported
        // and not the first.
        for (int i = 1; i <= 5; ++i) {
            errors.append(failure(500, "boom " + std::to_string(i)));
        }
        QTest::newRow("four 500s, never a fifth") << errors << QList<qint64>{101, 102, 103, 201} << "boom 4 (HTTP 500)";
        QTest::newRow("401 ends failover")
            << QList<CannedResponse>{failure(401, "Token revoked.")} << QList<qint64>{101} << "Token revoked.";
        // Cut off after "data": a success status whose body cannot be parsed.
        CannedResponse malformed = CannedResponse::json(200, "{\"status\": true, \"data\": ");
        QTest::newRow("malformed 200 ends failover") << QList<CannedResponse>{malformed} << QList<qint64>{101}
                                                     << "Failed to get server details. Please try another server.";
    }

    // The queued answers are used up one per request, in order. The walk from 101 is 101, 102,
    // 103, 201: the other machines of the same country first, then the next country.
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
        // None of these answers held a configuration, so nothing may have been handed to the
        // tunnel.
        QVERIFY(!repository().lastConfig());
    }

    // Here the backend answers each request properly and it is the tunnel that fails. The attempts
    // stop after four and each of the four machines is marked as failed. lon-1 is unreachable as
    // well, though the walk does not get that far.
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
        // The last attempt's tunnel may still be going down when connect() returns, so the stage
        // is waited for.
        QTRY_COMPARE(stage(), QStringLiteral("disconnected"));
        QVERIFY(!preferences().getString(key(storage::keys::kDuration)));
    }

    // A refusal is the user's decision about tunnels as such and no fault of the machine. Even
    // with failover on there is one request, no second machine and no error message.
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
        // The repository's token reader looks at m_accessToken when it is called, so setting it
        // here is enough to have no token in this test.
        m_accessToken = std::nullopt;
        vpn::VpnController &vpn = start();
        await(vpn.connect(kWireGuard, QStringLiteral("fra-1.vpn.test"), 101, true));
        // Put back before the first check, since a failed QCOMPARE returns from the function and
        // init() does not restore this member. Otherwise the tests after this one would run
        // without a token.
        m_accessToken = testsupport::BackendFixture::accessToken();
        QCOMPARE(m_logoutRequests, 1);
        QVERIFY(requestedIds(m_backend->server()).isEmpty());
        QCOMPARE(vpn.state()->errorMessage, std::optional<QString>(QStringLiteral("Unauthenticated.")));
    }

    void timeOutWhileTheConfigurationIsRequested()
    {
        // The order is what matters: the time-out at 250 ms, the check's limit of 700 ms, and the
        // answer at 1200 ms. The message must therefore appear while the request is still open.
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
        // From here on the number of published states must not change. The connect resumes when
        // the late answer arrives, but it has been given up, so it may neither publish nor start a
        // tunnel.
        const qsizetype published = m_states.size();
        QTRY_VERIFY_WITH_TIMEOUT(finished, 3000);
        // Gives a tunnel start that should not happen time to show up in the stage.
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
        // The wait is long so that the disconnect falls into it. The connect then has to end
        // within 1 s of the disconnect, less than the 2 s its own wait would take, which shows
        // that the wait is broken off.
        m_timings.tunnelUpWait = 2s;
        vpn::VpnController &vpn = start();
        bool finished = false;
        startConnect(vpn, QStringLiteral("fra-1.vpn.test"), 101, false, &finished);
        // Connecting without isGettingConfig means the configuration has arrived and the tunnel is
        // being brought up. Before that, the disconnect would meet the request instead.
        QTRY_VERIFY(vpn.state()->status == VpnStatus::connecting && !vpn.state()->isGettingConfig);
        await(vpn.disconnect());
        QCOMPARE(vpn.state()->status, VpnStatus::disconnected);
        // Counted after the disconnect has published its own record. The ending connect may add
        // nothing, in particular no message that the tunnel did not come up.
        const qsizetype published = m_states.size();
        QTRY_VERIFY_WITH_TIMEOUT(finished, 1000);
        QCOMPARE(m_states.size(), published);
        QCOMPARE(vpn.state()->status, VpnStatus::disconnected);
        QVERIFY(!vpn.state()->errorMessage);
        QCOMPARE(stage(), QStringLiteral("disconnected"));
    }

    // The stop cannot be delivered, yet with the kill switch off the user still ends up
    // disconnected and the failure goes to the log only. disconnectThatCannotLiftTheBlockSaysHow
    // is the counterpart with the switch on.
    void disconnectWhenStopFails()
    {
        vpn::VpnController &vpn = start();
        await(vpn.connect(kWireGuard, QStringLiteral("fra-1.vpn.test"), 101, false));
        tunnelChannel().setUnavailable(QStringLiteral("the tunnel service stopped answering"));
        await(vpn.disconnect());
        QCOMPARE(vpn.state()->status, VpnStatus::disconnected);
        QVERIFY(!m_log->lines().filter(QStringLiteral("Direct stopVpn failed: ")).isEmpty());
    }

    // -- kill switch ---------------------------------------------------------------------------

    void killSwitchHoldsTheBlockUntilTheUserEndsProtection_data()
    {
        QTest::addColumn<bool>("byTurningTheSwitchOff"); // else by the power button's disconnect
        QTest::newRow("disconnect") << false;
        QTest::newRow("switch turned off") << true;
    }

    // The block outlives failed attempts and the end of the connect. Only an act of the user lifts
    // it, and the two rows cover the two ways to do that.
    void killSwitchHoldsTheBlockUntilTheUserEndsProtection()
    {
        QFETCH(bool, byTurningTheSwitchOff);
        m_tunnel.simulated.unreachableServers = {"fra-1.vpn.test", "fra-2.vpn.test", "fra-3.vpn.test", "par-1.vpn.test",
                                                 "lon-1.vpn.test"};
        // Set before the connect, so the first tunnel start already brings the block.
        await(preferences().setBool(key(storage::keys::kKillSwitch), true));
        vpn::VpnController &vpn = start();
        // Listens on the plug-in's channel and not on the record. The expected list holds a single
        // true, which says that the block did not come and go between the four attempts.
        const QSignalSpy blocking(&tunnelChannel(), &engine::Channel::event);
        await(vpn.connect(kWireGuard, QStringLiteral("fra-1.vpn.test"), 101, true));

        // Four failed attempts, each stopped: the block came with the first start and stayed.
        QCOMPARE(requestedIds(m_backend->server()), (QList<qint64>{101, 102, 103, 201}));
        QCOMPARE(blockingEvents(blocking), QList<bool>{true});
        QCOMPARE(vpn.state()->status, VpnStatus::disconnected);
        // Disconnected and blocking at once: no tunnel is up, but traffic is still held back, and
        // the record has to say so.
        QVERIFY(vpn.state()->isBlocking);
        QCOMPARE(vpn.state()->errorMessage, std::optional<QString>(kTunnelNotUpMessage));
        // Between the attempts the record said connecting while the block held.
        const auto blockedWhileConnecting = [](const VpnState &state) {
            return state.status == VpnStatus::connecting && state.isBlocking;
        };
        QVERIFY(std::any_of(m_states.cbegin(), m_states.cend(), blockedWhileConnecting));

        if (byTurningTheSwitchOff) {
            await(preferences().setBool(key(storage::keys::kKillSwitch), false));
        } else {
            await(vpn.disconnect());
        }
        QTRY_COMPARE(blockingEvents(blocking), (QList<bool>{true, false}));
        QTRY_VERIFY(!vpn.state()->isBlocking);
        QCOMPARE(vpn.state()->status, VpnStatus::disconnected);
    }

    void stopsThatAreNotTheUsersKeepTheBlock_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::newRow("connect time-out") << "time-out";
        QTest::newRow("move to another location") << "move";
    }

    void stopsThatAreNotTheUsersKeepTheBlock()
    {
        // Both rows stop a tunnel without the user having ended protection. The first lets the
        // connect's time limit do it, the second calls disconnect() with BlockAfterStop::keep.
        // Afterwards the record must be disconnected and still blocking, and the plug-in must have
        // reported no lifting.
        QFETCH(QString, stop);
        // Long enough for the tunnel start, which brings the block, to come first.
        m_timings.connectTimeoutSingle = 1s;
        // Longer than the 1 s connect limit, so in the time-out row it is that limit which ends
        // the connect and not the tunnel-up wait.
        m_timings.tunnelUpWait = 3s;
        if (stop == QLatin1String("time-out")) {
            m_tunnel.simulated.unreachableServers = {"fra-1.vpn.test"};
        }
        await(preferences().setBool(key(storage::keys::kKillSwitch), true));
        vpn::VpnController &vpn = start();
        const QSignalSpy blocking(&tunnelChannel(), &engine::Channel::event);
        bool finished = false;
        startConnect(vpn, QStringLiteral("fra-1.vpn.test"), 101, false, &finished);
        if (stop == QLatin1String("time-out")) {
            QTRY_COMPARE_WITH_TIMEOUT(vpn.state()->errorMessage, std::optional<QString>(kTimedOutMessage), 3000);
        } else {
            QTRY_VERIFY(finished);
            QCOMPARE(vpn.state()->status, VpnStatus::connected);
            QVERIFY(!vpn.state()->isBlocking); // a tunnel is up: the block is no news
            await(vpn.disconnect(vpn::BlockAfterStop::keep));
        }
        QTRY_COMPARE(stage(), QStringLiteral("disconnected"));
        QCOMPARE(vpn.state()->status, VpnStatus::disconnected);
        QVERIFY(vpn.state()->isBlocking);
        QCOMPARE(blockingEvents(blocking), QList<bool>{true});
        // The connect writes to the local flag when it ends, which in the time-out row can be
        // after the record has changed, so the test stays until then.
        QTRY_VERIFY_WITH_TIMEOUT(finished, 4000);
    }

    // A change of the switch reaches a running tunnel without a reconnect: the block comes and
    // goes while the status stays connected. The record's isBlocking stays false throughout,
    // because it speaks of a block without a tunnel.
    void killSwitchTurnedOnWhileConnectedAppliesAtOnce()
    {
        vpn::VpnController &vpn = start();
        await(vpn.connect(kWireGuard, QStringLiteral("fra-1.vpn.test"), 101, false));
        QCOMPARE(vpn.state()->status, VpnStatus::connected);
        const QSignalSpy blocking(&tunnelChannel(), &engine::Channel::event);

        await(preferences().setBool(key(storage::keys::kKillSwitch), true));
        QTRY_COMPARE(blockingEvents(blocking), QList<bool>{true});
        QVERIFY(!vpn.state()->isBlocking);
        await(preferences().setBool(key(storage::keys::kKillSwitch), false));
        QTRY_COMPARE(blockingEvents(blocking), (QList<bool>{true, false}));
        QCOMPARE(vpn.state()->status, VpnStatus::connected);
    }

    // With no tunnel there is nothing to attach the block to, so switching it on must not cut the
    // user off. The 50 ms give an event that should not come time to arrive.
    void killSwitchTurnedOnWhileDisconnectedWaitsForTheNextStart()
    {
        vpn::VpnController &vpn = start();
        const QSignalSpy blocking(&tunnelChannel(), &engine::Channel::event);
        await(preferences().setBool(key(storage::keys::kKillSwitch), true));
        QTest::qWait(50);
        QCOMPARE(blockingEvents(blocking), QList<bool>{});
        QVERIFY(!vpn.state()->isBlocking);
    }

    // With the kill switch on, a stop that cannot be delivered must not be shown as disconnected,
    // because the block may still hold the user's traffic. The record goes to error, keeps
    // isBlocking, and carries the channel's own words so the user reads how to lift the block.
    void disconnectThatCannotLiftTheBlockSaysHow()
    {
        await(preferences().setBool(key(storage::keys::kKillSwitch), true));
        vpn::VpnController &vpn = start();
        await(vpn.connect(kWireGuard, QStringLiteral("fra-1.vpn.test"), 101, false));
        QCOMPARE(vpn.state()->status, VpnStatus::connected);
        const QString unreachable = QStringLiteral("the tunnel helper is not running; lift the block with nft");
        tunnelChannel().setUnavailable(unreachable);

        await(vpn.disconnect());
        QCOMPARE(vpn.state()->status, VpnStatus::error);
        QVERIFY(vpn.state()->isBlocking);
        const QString message = vpn.state()->errorMessage.value_or(QString());
        QVERIFY2(message.startsWith(QStringLiteral("Failed to disconnect: ")) && message.contains(unreachable),
                 qPrintable(message));
    }

    // -- adoption and start-up ----------------------------------------------------------------

    void adoptionAndItsEmbargo()
    {
        // Three rounds with a tunnel already up when connect() is called. The first is adopted
        // without a request. The second follows the disconnect at once, inside the embargo, and
        // asks for 101. The third comes after the embargo and is adopted, so the list of requests
        // still holds just the one from the second round.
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
        // 400 ms of embargo plus 50 ms of margin, so the next connect falls clearly after it.
        QTest::qWait(static_cast<int>(m_timings.adoptionEmbargo.count()) + 50);
        startTunnelDirectly();
        QTRY_COMPARE(stage(), QStringLiteral("connected"));
        await(vpn.connect(kWireGuard, QStringLiteral("fra-1.vpn.test"), 101, false));
        QCOMPARE(vpn.state()->status, VpnStatus::connected);
        QCOMPARE(requestedIds(m_backend->server()), QList<qint64>{101}); // adopted again
    }

    void halfOpenTunnelAtStart()
    {
        // The machine never answers, so a tunnel started towards it stays in the stage connecting,
        // like one left half open by an earlier run.
        m_tunnel.simulated.unreachableServers = {"fra-1.vpn.test"};
        // createRig() and not start(), because start() would already wait for the first state, and
        // the tunnel and the stored time have to exist before that state is built.
        createRig();
        await(preferences().setString(key(storage::keys::kDuration), QStringLiteral("2025-01-01 10:00:00.000")));
        startTunnelDirectly();
        QTRY_COMPARE(stage(), QStringLiteral("connecting"));

        const VpnState first = await(vpn::vpnProvider(*m_graph).firstState());
        // Building the first state stops the half-open tunnel and removes the start time stored
        // for it. Otherwise a later start could count from a connection that never existed.
        QCOMPARE(first.status, VpnStatus::disconnected);
        QCOMPARE(first.currentIp, std::optional<QString>(QStringLiteral("Unknown")));
        QVERIFY(!first.currentServer);
        QCOMPARE(stage(), QStringLiteral("disconnected"));
        QVERIFY(!preferences().getString(key(storage::keys::kDuration)));
    }

    // Each row has a valid connectTime stored and differs in duration only. An absent duration
    // falls back to connectTime. An unreadable one does not: the connection then has no start and
    // the elapsed time is 0.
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
        // Written with the app's own timestampText, so the text survives the round trip to the
        // millisecond, which the comparison of the two times below requires.
        await(preferences().setString(key(storage::keys::kConnectTime), vpn::timestampText(hourAgo)));
        if (!duration.isEmpty()) {
            await(preferences().setString(key(storage::keys::kDuration), duration));
        }
        await(preferences().setString(key(storage::keys::kCurrentServer), QStringLiteral("fra-1.vpn.test")));
        // Started after the preferences are set and before the controller is built, which is the
        // situation of an app that finds its tunnel still running.
        startTunnelDirectly();
        QTRY_COMPARE(stage(), QStringLiteral("connected"));

        const VpnState first = await(vpn::vpnProvider(*m_graph).firstState());
        QCOMPARE(first.status, VpnStatus::connected);
        QCOMPARE(first.currentServer, std::optional<QString>(QStringLiteral("fra-1.vpn.test")));
        QCOMPARE(first.connectionStartTime.has_value(), hasStart);
        if (hasStart) {
            QCOMPARE(first.connectionStartTime->toMSecsSinceEpoch(), hourAgo.toMSecsSinceEpoch());
            // The start lies 3600 s in the past, so the first state already has to show at least
            // an hour and not begin at zero.
            QVERIFY(first.connectedTime >= 3600s);
        } else {
            QCOMPARE(first.connectedTime, 0ms);
        }
    }

    // Neither change goes through the controller: the tunnel is started at the plug-in and stopped
    // at the repository. Polling every 40 ms has to notice both, store a start time for the first
    // and clear the start and the elapsed time for the second.
    void pollingFollowsTheTunnel()
    {
        vpn::VpnController &vpn = start();
        await(vpn.startStatusPolling());
        startTunnelDirectly();
        QTRY_COMPARE(vpn.state()->status, VpnStatus::connected);
        QVERIFY(preferences().getString(key(storage::keys::kDuration)));
        await(repository().stopTunnel(vpn::BlockAfterStop::lift));
        QTRY_COMPARE(vpn.state()->status, VpnStatus::disconnected);
        QVERIFY(!vpn.state()->connectionStartTime);
        QCOMPARE(vpn.state()->connectedTime, 0ms);
    }

    // -- keeping the connection alive -------------------------------------------------------

    void trafficIsCountedAndAnIdleTunnelProbed()
    {
        // The recorder's counters move until setIdle(true), so the formatted totals leave plain
        // "0" and reach KB. After that only the probes show that the tunnel is alive.
        vpn::VpnController &vpn = connectedThroughRecorder();
        QTRY_VERIFY(vpn.state()->bytesIn.endsWith(QLatin1String(" KB")));
        QVERIFY(vpn.state()->bytesOut.endsWith(QLatin1String(" KB")));

        // Nothing moves: the tunnel is probed once per interval, and the answers keep it up.
        m_recording->setIdle(true);
        // Probes come 150 ms apart, so the first and the third span 300 ms, which is the
        // dead-tunnel limit. Staying connected that long shows that the answers to the probes
        // count as life.
        QTRY_VERIFY(m_recording->probes() >= 3);
        QCOMPARE(vpn.state()->status, VpnStatus::connected);
        QVERIFY(std::none_of(m_states.cbegin(), m_states.cend(),
                             [](const VpnState &state) { return state.isReconnecting; }));
        // Only the original connect has started a tunnel, so nothing was reconnected along the
        // way.
        QCOMPARE(m_recording->starts().size(), 1);
    }

    // The start operations expected after the trigger, and the machine the connection ends on.
    // Only the silenced machine needs a second entry, since its tunnel does not come back and the
    // reconnect has to move on.
    void reconnectBringsTheConnectionBack_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QStringList>("starts");
        QTest::addColumn<QString>("server");
        // The same machine once, with a fresh handshake; then the failover order.
        QTest::newRow("dead tunnel: on to the next machine")
            << "dead tunnel" << QStringList{"start fra-1.vpn.test", "start fra-2.vpn.test"} << "fra-2.vpn.test";
        QTest::newRow("helper restarted: the tunnel went with it")
            << "helper restart" << QStringList{"start fra-1.vpn.test"} << "fra-1.vpn.test";
        QTest::newRow("network changed: the same machine again")
            << "network change" << QStringList{"start fra-1.vpn.test"} << "fra-1.vpn.test";
    }

    void reconnectBringsTheConnectionBack()
    {
        QFETCH(QString, trigger);
        QFETCH(QStringList, starts);
        QFETCH(QString, server);
        // With the switch on, a stop that lifts the block would leave the user's traffic open
        // during the reconnect. The recorder counts such stops, and there must be none.
        await(preferences().setBool(key(storage::keys::kKillSwitch), true));
        vpn::VpnController &vpn = connectedThroughRecorder();
        QCOMPARE(vpn.state()->status, VpnStatus::connected);
        // Waits until traffic has been counted, so the connection is known to be alive before it
        // is lost.
        QTRY_VERIFY(vpn.state()->bytesIn != QLatin1String("0"));
        const QDateTime firstStart = vpn.state()->connectionStartTime.value_or(QDateTime());
        // The first connect has already left one start and several states behind. The checks below
        // look only at what comes after these two counts.
        const qsizetype startsBefore = m_recording->starts().size();
        const qsizetype statesBefore = m_states.size();
        // Puts some time between the old start and the new one, because the start times are
        // compared with a strict "greater than" further down.
        QTest::qWait(20);

        bool finished = false;
        if (trigger == QLatin1String("dead tunnel")) {
            // Silencing and losing the tunnel give the controller no call at all. The status polls
            // have to find out and start the reconnect themselves, while the third trigger calls
            // reconnect() directly.
            m_recording->silence(QStringLiteral("fra-1.vpn.test"));
        } else if (trigger == QLatin1String("helper restart")) {
            m_recording->loseTunnel();
        } else {
            runMarking(vpn.reconnect(vpn::ReconnectReason::networkChanged), &finished);
        }
        // The range is formed again at each try from a count and not from a kept iterator, because
        // m_states grows while QTRY waits and may move its elements.
        QTRY_VERIFY(std::any_of(m_states.cbegin() + statesBefore, m_states.cend(), [](const VpnState &state) {
            return state.status == VpnStatus::connecting && state.isReconnecting;
        }));
        QTRY_VERIFY_WITH_TIMEOUT(vpn.state()->status == VpnStatus::connected && !vpn.state()->isReconnecting, 4000);

        QCOMPARE(m_recording->starts().mid(startsBefore), starts);
        QCOMPARE(vpn.state()->currentServer, std::optional<QString>(server));
        QVERIFY(!vpn.state()->errorMessage);
        QVERIFY(vpn.state()->connectionStartTime > firstStart); // the elapsed time starts again
        // The elapsed time counts the new connection and does not continue the old one's.
        QVERIFY(vpn.state()->connectedTime < 2s);
        // Between the two connections the record said reconnecting, never that it had ended, and
        // no stop lifted the kill switch's block.
        QVERIFY(std::none_of(m_states.cbegin() + statesBefore, m_states.cend(), [](const VpnState &state) {
            return state.status == VpnStatus::disconnected || state.status == VpnStatus::error;
        }));
        QCOMPARE(m_recording->liftingStops(), 0);
        // One loss gives one reconnect, even if several polls see the dead tunnel before it is
        // back.
        QVERIFY(m_log->lines().filter(QStringLiteral("Reconnecting (")).size() == 1);
        if (trigger == QLatin1String("network change")) {
            QTRY_VERIFY(finished);
        }
    }

    // The lost machine's fresh handshake gets a brief wait, not a connect's whole one: the
    // reconnect is on the next machine long before the tunnel-up wait would have ended.
    // The tunnel comes up a moment after the start's answer. The connect notices it when the
    // plug-in reports the new stage, not at its next look, which here would be far too late.
    void aTunnelThatComesUpAfterTheStartIsNoticedAtOnce()
    {
        // Looks are 30 s apart here, so the connect can only be done within 2 s if the plug-in's
        // stage event wakes it. The 60 s wait keeps the tunnel-up limit out of the picture.
        m_timings.tunnelUpPoll = 30s;
        m_timings.tunnelUpWait = 60s;
        vpn::VpnController &vpn = start();
        testsupport::RecordingTunnel &tunnel = recordTunnel();
        // The start is answered but the stage stays at connecting until unsilence(), which
        // separates the answer to the start from the tunnel being up.
        tunnel.silence(QStringLiteral("fra-1.vpn.test"));
        // The shared handle lets the test ask isDone() while the connect runs on, where await()
        // would block until the end.
        auto connecting = engine::share(vpn.connect(kWireGuard, QStringLiteral("fra-1.vpn.test"), 101, false));
        QTRY_COMPARE(tunnel.stage(), QStringLiteral("connecting"));
        // The connect has had time to look once and find the tunnel down. It is now waiting for
        // the event and not for its first look.
        QTest::qWait(100);
        QCOMPARE(vpn.state()->status, VpnStatus::connecting);

        QElapsedTimer sinceUp;
        sinceUp.start();
        tunnel.unsilence(QStringLiteral("fra-1.vpn.test"));
        QTRY_VERIFY_WITH_TIMEOUT(connecting.isDone(), 2000);
        QVERIFY2(sinceUp.elapsed() < 2000, qPrintable(QStringLiteral("noticed after %1 ms").arg(sinceUp.elapsed())));
        QCOMPARE(vpn.state()->status, VpnStatus::connected);
    }

    void aReconnectMovesOnFromTheLostMachineSoon()
    {
        // Had the lost machine been given the whole wait, the reconnect would take more than 10 s
        // and miss the 4 s limit below. With 200 ms for the handshake it is soon on fra-2. The
        // overall limit is raised to 20 s so that it cannot be what ends the attempt.
        m_timings.tunnelUpWait = 10s;
        m_timings.connectTimeoutFailover = 20s;
        m_timings.lostMachineHandshakeWait = 200ms;
        vpn::VpnController &vpn = connectedThroughRecorder();
        const qsizetype startsBefore = m_recording->starts().size();
        m_recording->silence(QStringLiteral("fra-1.vpn.test"));
        QTRY_VERIFY(vpn.state()->isReconnecting);
        QTRY_VERIFY_WITH_TIMEOUT(vpn.state()->status == VpnStatus::connected && !vpn.state()->isReconnecting, 4000);
        QCOMPARE(m_recording->starts().mid(startsBefore),
                 (QStringList{"start fra-1.vpn.test", "start fra-2.vpn.test"}));
    }

    // A machine that completes handshakes but carries nothing comes back on the first reconnect
    // and dies again at once; the next reconnect passes it over instead of going round forever.
    void aMachineThatRelapsesIsPassedOver()
    {
        vpn::VpnController &vpn = connectedThroughRecorder();
        const qsizetype startsBefore = m_recording->starts().size();
        // The first reconnect starts fra-1 again and succeeds, and the tunnel then dies once more.
        // The second goes straight to fra-2, so there are two reconnects in the log and yet just
        // two starts.
        m_recording->hollow(QStringLiteral("fra-1.vpn.test"));
        QTRY_VERIFY_WITH_TIMEOUT(vpn.state()->status == VpnStatus::connected
                                     && vpn.state()->currentServer == QLatin1String("fra-2.vpn.test"),
                                 5000);
        QCOMPARE(m_recording->starts().mid(startsBefore),
                 (QStringList{"start fra-1.vpn.test", "start fra-2.vpn.test"}));
        QCOMPARE(m_log->lines().filter(QStringLiteral("Reconnecting (")).size(), 2);
        QCOMPARE(m_recording->liftingStops(), 0);
    }

    void reconnectThatFailsEverywhereSaysWhatHappened()
    {
        // The reconnect may try as many machines as a connect: the lost one, then 102, 103 and
        // 201. After that it gives up, and the message puts the loss in front of the last
        // attempt's own reason.
        vpn::VpnController &vpn = connectedThroughRecorder();
        const qsizetype startsBefore = m_recording->starts().size();
        for (const char *server :
             {"fra-1.vpn.test", "fra-2.vpn.test", "fra-3.vpn.test", "par-1.vpn.test", "lon-1.vpn.test"}) {
            m_recording->silence(QLatin1String(server));
        }
        QTRY_VERIFY_WITH_TIMEOUT(vpn.state()->status == VpnStatus::disconnected, 5000);

        QCOMPARE(vpn.state()->errorMessage,
                 std::optional<QString>(QStringLiteral("The connection was lost and could not be restored: ")
                                        + kTunnelNotUpMessage));
        // The record must be a plain disconnected one. A leftover reconnecting mark or start time
        // would show a connection that no longer exists.
        QVERIFY(!vpn.state()->isReconnecting);
        QVERIFY(!vpn.state()->connectionStartTime);
        // As many attempts as a connect makes, along its failover order.
        QCOMPARE(m_recording->starts().mid(startsBefore),
                 (QStringList{"start fra-1.vpn.test", "start fra-2.vpn.test", "start fra-3.vpn.test",
                              "start par-1.vpn.test"}));
        // Giving up is not the user's decision, so not even the final stop may lift a block.
        QCOMPARE(m_recording->liftingStops(), 0);
        // Disconnected stays disconnected: nothing is brought back from there.
        QTest::qWait(200);
        QCOMPARE(m_recording->starts().size(), startsBefore + 4);
        QCOMPARE(vpn.state()->status, VpnStatus::disconnected);
    }

    void userDisconnectWinsOverAReconnect()
    {
        m_timings.tunnelUpWait = 3s;
        vpn::VpnController &vpn = connectedThroughRecorder();
        m_recording->silence(QStringLiteral("fra-1.vpn.test"));
        // The reconnect's start to the same machine, which never comes up.
        QTRY_COMPARE(m_recording->starts().size(), 2);
        QVERIFY(vpn.state()->isReconnecting);

        // The disconnect arrives while the reconnect waits for a tunnel that will not come up. It
        // must end the reconnect and leave neither a message nor a reconnecting mark.
        await(vpn.disconnect());
        QCOMPARE(vpn.state()->status, VpnStatus::disconnected);
        QVERIFY(!vpn.state()->isReconnecting);
        QVERIFY(!vpn.state()->errorMessage);
        QCOMPARE(m_recording->liftingStops(), 1); // the user's end of protection, and only that

        // Longer than the 100 ms the lost machine's handshake is given, so a reconnect that was
        // still alive would have started the next machine by now.
        QTest::qWait(300);
        QCOMPARE(m_recording->starts().size(), 2);
        QCOMPARE(vpn.state()->status, VpnStatus::disconnected);
        // A later trigger finds nothing to bring back.
        await(vpn.reconnect(vpn::ReconnectReason::wokeFromSleep));
        QCOMPARE(m_recording->starts().size(), 2);
        QCOMPARE(vpn.state()->status, VpnStatus::disconnected);
    }

    // The reconnect's tunnel start was on its way when the user disconnected: the tunnel it
    // brings up afterwards goes again, the way the disconnect left it, and the record stays
    // disconnected.
    void userDisconnectWinsOverAReconnectsStart()
    {
        vpn::VpnController &vpn = connectedThroughRecorder();
        // Keeps the answer to the reconnect's start back, so the disconnect can be put between the
        // sending of the start and the tunnel coming up.
        m_recording->holdStarts(1);
        bool finished = false;
        runMarking(vpn.reconnect(vpn::ReconnectReason::wokeFromSleep), &finished);
        QTRY_COMPARE(m_recording->starts().size(), 2);
        QVERIFY(vpn.state()->isReconnecting);

        await(vpn.disconnect());
        QCOMPARE(m_recording->liftingStops(), 1);
        m_recording->releaseHeldStarts();
        QTRY_VERIFY(finished);
        // The first lifting stop was the disconnect's own. The second takes down the tunnel that
        // the released start brought up, and lifts the block too, because that is how the user
        // left things.
        QTRY_COMPARE(m_recording->liftingStops(), 2);
        QCOMPARE(m_recording->stage(), QStringLiteral("disconnected"));

        // Polls go on and find nothing to take over or bring back.
        QTest::qWait(200);
        QCOMPARE(vpn.state()->status, VpnStatus::disconnected);
        QVERIFY(!vpn.state()->isReconnecting);
        QCOMPARE(m_recording->starts().size(), 2);
    }

    void reconnectIgnoredUnlessConnected_data()
    {
        QTest::addColumn<bool>("connecting");
        QTest::newRow("disconnected") << false;
        QTest::newRow("connecting") << true;
    }

    // A reconnect is for a connection that exists. When disconnected there is nothing to restore,
    // and while connecting the running connect already has the task, so the call must neither
    // publish a state nor send the tunnel anything.
    void reconnectIgnoredUnlessConnected()
    {
        QFETCH(bool, connecting);
        vpn::VpnController &vpn = start();
        testsupport::RecordingTunnel &tunnel = recordTunnel();
        bool finished = false;
        if (connecting) {
            // The held start keeps the connect in its connecting state for as long as the checks
            // need.
            tunnel.holdStarts(1);
            startConnect(vpn, QStringLiteral("fra-1.vpn.test"), 101, false, &finished);
            QTRY_COMPARE(tunnel.starts().size(), 1);
            QCOMPARE(vpn.state()->status, VpnStatus::connecting);
        }
        // Taken right before the call, so the comparison afterwards covers exactly what
        // reconnect() did.
        const qsizetype states = m_states.size();
        const QStringList operations = tunnel.operations();

        await(vpn.reconnect(vpn::ReconnectReason::deadTunnel));
        QCOMPARE(m_states.size(), states);
        QCOMPARE(tunnel.operations(), operations);
        QVERIFY(!vpn.state()->isReconnecting);
        if (connecting) {
            // Lets the held connect come to its end, since it still has to write to the local flag
            // before the function returns.
            tunnel.failHeldStarts(QStringLiteral("the test is over"));
            QTRY_VERIFY(finished);
        }
    }

    void signInWindowLiftsTheBlockForAWhile()
    {
        // The window's length goes to the plug-in in whole seconds: 2s becomes the operation
        // "openForSignIn 2".
        m_timings.signInWindow = 2s;
        vpn::VpnController &vpn = start();
        testsupport::RecordingTunnel &tunnel = recordTunnel();
        // Without a block there is nothing to lift.
        await(vpn.openForSignIn());
        QCOMPARE(tunnel.operations(), QStringList{});

        // The block is announced by an event pushed on the channel, so the test needs neither a
        // kill switch nor a tunnel. The record is checked directly afterwards without waiting, as
        // the event is handled within the call.
        tunnelChannel().pushEvent(QStringLiteral("blocking"), blockingPayload(true));
        QVERIFY(vpn.state()->isBlocking);
        await(vpn.openForSignIn());
        QCOMPARE(tunnel.operations(), QStringList{QStringLiteral("openForSignIn 2")});
        QVERIFY(vpn.state()->signInOpenUntil);
        QVERIFY(QDateTime::currentDateTime().secsTo(*vpn.state()->signInOpenUntil) <= 2);
        // The record stops saying so when the time has passed ...
        QTRY_VERIFY_WITH_TIMEOUT(!vpn.state()->signInOpenUntil, 3500);

        // ... or when the plug-in closes the window first.
        await(vpn.openForSignIn());
        QVERIFY(vpn.state()->signInOpenUntil);
        // An openUntil of 0 in the payload means that the window is closed.
        tunnelChannel().pushEvent(QStringLiteral("signInWindow"), closedWindowPayload());
        QVERIFY(!vpn.state()->signInOpenUntil);
    }

    // -- fastest switching ------------------------------------------------------------------

    void switchesToTheBestMachine()
    {
        // The connect goes to 102 on purpose, although 101 is the better machine at the same
        // location. That gives the check, which runs 60 ms later, something to improve.
        vpn::VpnController &vpn = start();
        await(vpn.connect(kWireGuard, QStringLiteral("fra-2.vpn.test"), 102, true));
        QCOMPARE(vpn.state()->currentServer, std::optional<QString>(QStringLiteral("fra-2.vpn.test")));
        // The selection followed to FRA 1, whose best machine is 101: the check moves the tunnel.
        QTRY_COMPARE(vpn.state()->currentServer, std::optional<QString>(QStringLiteral("fra-1.vpn.test")));
        QTRY_COMPARE(vpn.state()->status, VpnStatus::connected);
        QTRY_VERIFY(!vpn.isSwitchInProgress());
        // One request for the connect and one for the switch. A switch that did not settle would
        // ask again.
        QCOMPARE(requestedIds(m_backend->server()), (QList<qint64>{102, 101}));
        QVERIFY(!m_log->lines().filter(QStringLiteral("Fastest switch: connected to fra-1.vpn.test")).isEmpty());
        QVERIFY(!vpn.failedAt().contains(101));
    }

    void unauthorisedFetchMarksTheMachineAndAvoidsIt()
    {
        vpn::VpnController &vpn = start();
        await(vpn.connect(kWireGuard, QStringLiteral("fra-2.vpn.test"), 102, true));
        // Queued after the connect has used its own answer and before the check has run, so the
        // 401 meets the switch's fetch.
        m_backend->server().queue("POST", kConfigPath, failure(401, "Unauthenticated."));
        QTRY_VERIFY(vpn.failedAt().contains(101));
        QTRY_VERIFY(!vpn.isSwitchInProgress());
        QCOMPARE(requestedIds(m_backend->server()), (QList<qint64>{102, 101})); // one fetch only
        QCOMPARE(vpn.state()->currentServer, std::optional<QString>(QStringLiteral("fra-2.vpn.test")));
        QCOMPARE(stage(), QStringLiteral("connected")); // the old tunnel stays up

        // Within the avoidance window a new trigger does not switch; after it, one does.
        retriggerTheCheckOnFra1();
        // Three check delays, 180 ms, are plenty for a check to run, and still inside the 700 ms
        // for which 101 is avoided.
        QTest::qWait(static_cast<int>(m_timings.postConnectCheckDelay.count()) * 3);
        QCOMPARE(requestedIds(m_backend->server()).size(), 2);
        // Another 700 ms, so in all more than the avoidance time has passed since 101 was marked.
        // The same trigger now leads to the switch.
        QTest::qWait(static_cast<int>(m_timings.failedMachineAvoidance.count()));
        retriggerTheCheckOnFra1();
        QTRY_COMPARE(vpn.state()->currentServer, std::optional<QString>(QStringLiteral("fra-1.vpn.test")));
    }

    void threeFailedAttemptsFallBack()
    {
        // The configuration for 101 is delivered, but its tunnel never comes up. After three
        // attempts the switch marks 101 and returns to the machine it came from, so the user ends
        // up connected and not stranded.
        m_tunnel.simulated.unreachableServers = {"fra-1.vpn.test"};
        // Three attempts sit through this wait one after the other: 3 x 80 ms is about a quarter
        // of a second, against 0.9 s with the default.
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
        // The old server's address is in no catalogue entry, so there is no machine to return to.
        // The switch ends disconnected with 101 marked, and must not choose some other machine by
        // itself.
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
        // The address stored as the current server is the ip of machine 201 and not its domain.
        // The comparison with the best machine has to accept either form, or the controller would
        // switch from a machine to itself.
        await(preferences().setString(key(storage::keys::kCurrentServer), QStringLiteral("198.51.100.21")));
        startTunnelDirectly();
        QTRY_COMPARE(stage(), QStringLiteral("connected"));
        vpn::VpnController &vpn = vpn::vpnProvider(*m_graph);
        const VpnState first = await(vpn.firstState());
        QCOMPARE(first.currentServer, std::optional<QString>(QStringLiteral("198.51.100.21")));
        QCOMPARE(servers::homeProvider(*m_graph).state().selectedServerIndex, 1); // Paris, best machine 201
        // Loading the catalogue again gives the check a reason to run. Four check delays later
        // there must have been no request and no log line about a change.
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
            // A catalogue with one dedicated location whose machine has id 9001. The same id is
            // passed to selectNodeForVps() below, so the lookup finds this entry.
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
        // Counted after the selection is in place, so only requests caused by the dedicated
        // selection would make a difference.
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
        // The blanks and the line break around the address check that the answer is trimmed before
        // it is judged.
        QTest::newRow("0.0.0.0") << CannedResponse::text(200, " 0.0.0.0\n") << "";
        QTest::newRow("Unknown") << CannedResponse::text(200, "Unknown") << "";
        const QString notAnAddress = QStringLiteral("Failed to get IP - the answer is not an address");
        QTest::newRow("half an address") << CannedResponse::text(200, "127.") << notAnAddress;
        // What a network with a sign-in page returns for any address: status 200 and a page of
        // HTML. The status alone is therefore no proof of an IP.
        QTest::newRow("a portal's page") << CannedResponse{.status = 200,
                                                           .headers = {{"Content-Type", "text/html"}},
                                                           .body = "<html><body>Sign in to continue</body></html>"}
                                         << notAnAddress;
    }

    void ipRefreshKeepsTheLastGoodAddress()
    {
        QFETCH(CannedResponse, answer);
        QFETCH(QString, logged);
        vpn::VpnController &vpn = start();
        // A good address has to be in the record first, or there would be nothing for the bad
        // answer to leave in place.
        QTRY_COMPARE(vpn.state()->currentIp, std::optional<QString>(QStringLiteral("127.0.0.1")));
        // Pinned and not queued, so the answer holds for this path however often it is asked.
        m_backend->server().pin("GET", "/ip", answer);
        await(vpn.refreshPublicIp());
        QCOMPARE(vpn.state()->currentIp, std::optional<QString>(QStringLiteral("127.0.0.1")));
        QCOMPARE(m_backend->server().requests("GET", "/ip").size(), std::size_t(1));
        if (!logged.isEmpty()) {
            QVERIFY(!m_log->lines().filter(logged).isEmpty());
        }
    }

    // The first refresh is still in its 10 ms delay when the second is requested. The second
    // returns at once without joining the first or asking again, so there is one request in the
    // end.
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
        // Long enough for the disconnect to come before the refresh that the connect scheduled.
        // When the 300 ms are over the refresh finds the connection gone and asks nothing. The 450
        // ms below cover that moment.
        m_timings.ipRefreshDelayConnected = 300ms;
        vpn::VpnController &vpn = start();
        QTRY_COMPARE(vpn.state()->currentIp, std::optional<QString>(QStringLiteral("127.0.0.1")));
        await(vpn.connect(kWireGuard, QStringLiteral("fra-1.vpn.test"), 101, false));
        m_backend->server().clearRequests(); // the connect's own refresh now waits its 300 ms
        await(vpn.disconnect());
        QTest::qWait(450);
        QVERIFY(m_backend->server().requests("GET", "/ip").empty());
    }

    // -- the connecting state, refusals and superseded connects -----------------------------

    // The status synchronisation runs throughout, and each teardown of a failed attempt and
    // each configuration answer take longer than a poll interval: between attempts the record
    // stays connecting, and the first record that is not connecting is the outcome.
    void connectingHoldsAcrossFailoverAttempts_data()
    {
        QTest::addColumn<QStringList>("unreachable");
        QTest::addColumn<VpnStatus>("outcome");
        QTest::addColumn<QString>("message"); // "": none
        QTest::addColumn<QString>("server");  // "": whichever attempt ran when the time-out came
        const QStringList all{"fra-1.vpn.test", "fra-2.vpn.test", "fra-3.vpn.test",
                              "par-1.vpn.test", "par-2.vpn.test", "lon-1.vpn.test"};
        // Here the limit on the whole connect must decide, so the expected message is the
        // time-out's and not that of a tunnel that failed to come up.
        QTest::newRow("never up: the time-out ends it") << all << VpnStatus::disconnected << kTimedOutMessage << "";
        QTest::newRow("the second machine comes up") << QStringList{"fra-1.vpn.test"} << VpnStatus::connected << ""
                                                     << "fra-2.vpn.test";
    }

    void connectingHoldsAcrossFailoverAttempts()
    {
        QFETCH(QStringList, unreachable);
        QFETCH(VpnStatus, outcome);
        QFETCH(QString, message);
        QFETCH(QString, server);
        m_tunnel.simulated.unreachableServers = unreachable;
        // 120 ms of teardown and the same for each configuration answer. A poll every 40 ms is
        // certain to fall into both, so a record that followed the tunnel between attempts would
        // show disconnected.
        m_tunnel.simulated.disconnectingDelay = 3 * m_timings.statusPollInterval; // each teardown is seen
        m_timings.tunnelUpWait = 250ms;
        // One attempt takes about 120 ms for the configuration and 250 ms for the wait, before any
        // teardown. Four would need almost 1.5 s, so the limit of 1 s strikes on the way, yet
        // after the second request, which goes out at roughly 0.5 s.
        m_timings.connectTimeoutFailover = 1s; // shorter than four attempts
        vpn::VpnController &vpn = start();
        // Each machine gets the same configuration with fra-1 as its endpoint, so the simulated
        // tunnel has to go by the server address it is given to tell the machines apart.
        m_backend->server().pin("POST", kConfigPath, configAnswer(3 * m_timings.statusPollInterval));
        await(vpn.startStatusPolling());
        // start() recorded the initial disconnected state, which would otherwise be found as the
        // first record that is not connecting.
        m_states.clear();

        bool finished = false;
        startConnect(vpn, QStringLiteral("fra-1.vpn.test"), 101, true, &finished);
        QTRY_VERIFY_WITH_TIMEOUT(finished, 4000);
        QTRY_VERIFY(vpn.state()->status != VpnStatus::connecting);

        QVERIFY(requestedIds(m_backend->server()).size() >= 2); // more than one attempt ran
        // The first record that is not connecting has to be the final outcome. A brief
        // disconnected between attempts would be found here instead and fail the comparisons.
        const auto outcomeAt = std::find_if(m_states.cbegin(), m_states.cend(), [](const VpnState &state) {
            return state.status != VpnStatus::connecting;
        });
        QVERIFY(outcomeAt != m_states.cbegin());
        QVERIFY(outcomeAt != m_states.cend());
        QCOMPARE(outcomeAt->status, outcome);
        QCOMPARE(outcomeAt->errorMessage.value_or(QString()), message);
        if (!server.isEmpty()) {
            QCOMPARE(outcomeAt->currentServer.value_or(QString()), server);
        }
        QVERIFY(!outcomeAt->isGettingConfig);
    }

    // Two refusals that look alike to the controller's caller but need different handling. The
    // helper's refusal is something the user has to be told about, while a declined prompt was the
    // user's own choice and leaves no message.
    void refusedStart_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("message"); // "": none
        QTest::newRow("the tunnel helper's refusal")
            << kHelperRefusal << QString::fromLatin1(vpn::kHelperRefusedUserMessage);
        QTest::newRow("a declined permission prompt") << "The user denied permission to create the tunnel"
                                                      << "";
    }

    // Neither is retried on another machine, nor held against this one.
    void refusedStart()
    {
        QFETCH(QString, refusal);
        QFETCH(QString, message);
        vpn::VpnController &vpn = start();
        // Recording begins after start(), since the channel only exists once the rig is built.
        recordTunnel().refuseStarts(refusal);
        await(vpn.connect(kWireGuard, QStringLiteral("fra-1.vpn.test"), 101, true));

        QCOMPARE(m_recording->starts(), QStringList{QStringLiteral("start fra-1.vpn.test")});
        QCOMPARE(requestedIds(m_backend->server()), QList<qint64>{101});
        QCOMPARE(vpn.state()->status, VpnStatus::disconnected);
        QCOMPARE(vpn.state()->errorMessage.value_or(QString()), message);
        QVERIFY(!vpn.state()->isGettingConfig);
        // The machine was never the reason, so it stays available to later connects and fastest
        // checks.
        QVERIFY(vpn.failedAt().isEmpty());
        QVERIFY(!preferences().getString(key(storage::keys::kDuration)));
    }

    // The user disconnected while the first start hung: past the start limit no second start
    // is sent and the record stays as the disconnect left it.
    void supersededConnectSendsNoSecondStart()
    {
        m_timings.tunnelStartLimit = 150ms;
        vpn::VpnController &vpn = start();
        // Two starts can be held, so a wrong second one would also hang and be counted, and could
        // not change the tunnel's stage by succeeding.
        recordTunnel().holdStarts(2);
        bool finished = false;
        startConnect(vpn, QStringLiteral("fra-1.vpn.test"), 101, false, &finished);
        QTRY_COMPARE(m_recording->starts().size(), 1);
        await(vpn.disconnect());
        const qsizetype published = m_states.size();

        // 450 ms is three start limits: the first one runs out in that time and a second start
        // would have followed it. The connect is over by then, so the flag is set without further
        // waiting.
        QTest::qWait(static_cast<int>(m_timings.tunnelStartLimit.count()) * 3);
        QVERIFY(finished);
        QCOMPARE(m_recording->starts().size(), 1);
        QCOMPARE(vpn.state()->status, VpnStatus::disconnected);
        QCOMPARE(m_states.size(), published);
    }

    // The three kinds of start failure take different paths when the connect is current: a retry
    // or failover, a quiet end, and an end with a message. When it has been superseded, none of
    // them may touch the newer connection.
    void lateFailureOfASupersededConnect_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("tunnel error") << "wg-quick: the interface could not be created";
        QTest::newRow("declined prompt") << "The user denied permission to create the tunnel";
        QTest::newRow("helper refusal") << kHelperRefusal;
    }

    // A's start fails after the user disconnected and connected to B: B's tunnel and record
    // stay, and A is not held against its machine.
    void lateFailureOfASupersededConnect()
    {
        QFETCH(QString, failure);
        m_timings.tunnelStartLimit = 5s; // A's start fails before its limit
        vpn::VpnController &vpn = start();
        // Only A's start is held. B's goes through and brings its tunnel up while A still waits.
        recordTunnel().holdStarts(1);
        bool finished = false;
        startConnect(vpn, QStringLiteral("fra-1.vpn.test"), 101, true, &finished);
        QTRY_COMPARE(m_recording->starts().size(), 1);
        await(vpn.disconnect());
        await(vpn.connect(kWireGuard, QStringLiteral("par-1.vpn.test"), 201, true));
        QCOMPARE(vpn.state()->status, VpnStatus::connected);
        // Whatever is done to the tunnel after this point would be A's doing, for example a stop
        // that cleans up after its failed start and takes B's tunnel with it.
        const qsizetype operationsAfterB = m_recording->operations().size();
        const qsizetype published = m_states.size();

        // Lets B's connection settle before A's start is made to fail, so the two do not overlap.
        QTest::qWait(200);
        m_recording->failHeldStarts(failure);
        QTRY_VERIFY(finished);
        QTest::qWait(200);
        QCOMPARE(m_recording->operations().mid(operationsAfterB), QStringList());
        QCOMPARE(m_recording->stage(), QStringLiteral("connected"));
        QVERIFY(!vpn.failedAt().contains(101));
        QCOMPARE(vpn.state()->status, VpnStatus::connected);
        QCOMPARE(vpn.state()->currentServer, std::optional<QString>(QStringLiteral("par-1.vpn.test")));
        QVERIFY(!vpn.state()->errorMessage);
        // Only the IP refresh of B's connect may still change the record.
        for (const VpnState &state : m_states.mid(published)) {
            QCOMPARE(state.status, VpnStatus::connected);
        }
    }

    void newerConnectSupersedesARunningOne()
    {
        vpn::VpnController &vpn = start();
        recordTunnel();
        // Queued once, so only the first request gets the slow answer. The test then waits for
        // that request to arrive before it starts B, or B could be the one to receive it.
        m_backend->server().queue("POST", kConfigPath, configAnswer(300ms));
        bool finished = false;
        startConnect(vpn, QStringLiteral("fra-1.vpn.test"), 101, false, &finished);
        QTRY_COMPARE(requestedIds(m_backend->server()).size(), 1);
        await(vpn.connect(kWireGuard, QStringLiteral("par-1.vpn.test"), 201, false));
        QCOMPARE(vpn.state()->status, VpnStatus::connected);
        const qsizetype published = m_states.size();

        QTRY_VERIFY(finished); // A's answer arrived and A stopped
        QCOMPARE(requestedIds(m_backend->server()), (QList<qint64>{101, 201}));
        // A gets its configuration after B is connected and must drop it. One start, and B's, is
        // the proof.
        QCOMPARE(m_recording->starts(), QStringList{QStringLiteral("start par-1.vpn.test")});
        QCOMPARE(vpn.state()->currentServer, std::optional<QString>(QStringLiteral("par-1.vpn.test")));
        for (const VpnState &state : m_states.mid(published)) {
            QCOMPARE(state.status, VpnStatus::connected);
        }
    }

    // A start that hangs past its limit: outside failover mode the same machine gets a second
    // start; in failover mode the attempt fails and the next machine is tried.
    void startLimit_data()
    {
        QTest::addColumn<bool>("failover");
        QTest::addColumn<QStringList>("starts");
        QTest::addColumn<QString>("server");
        QTest::newRow("single: a second start")
            << false << QStringList{"start fra-1.vpn.test", "start fra-1.vpn.test"} << "fra-1.vpn.test";
        QTest::newRow("failover: the next machine")
            << true << QStringList{"start fra-1.vpn.test", "start fra-2.vpn.test"} << "fra-2.vpn.test";
    }

    void startLimit()
    {
        QFETCH(bool, failover);
        QFETCH(QStringList, starts);
        QFETCH(QString, server);
        // Well above the simulated delays but short enough to pass quickly. The held start is
        // answered neither way, so only this limit can end it.
        m_timings.tunnelStartLimit = 150ms;
        vpn::VpnController &vpn = start();
        // Just the first start is held. Whichever machine gets the second one connects normally.
        recordTunnel().holdStarts(1);
        await(vpn.connect(kWireGuard, QStringLiteral("fra-1.vpn.test"), 101, failover));

        QCOMPARE(m_recording->starts(), starts);
        QCOMPARE(vpn.state()->status, VpnStatus::connected);
        QCOMPARE(vpn.state()->currentServer, std::optional<QString>(server));
        // Only failover counts the hang against the machine. Outside it the same machine is used
        // again and connects, so it must not be marked.
        QCOMPARE(vpn.failedAt().contains(101), failover);
        QCOMPARE(m_log->lines().filter(QStringLiteral("VPN connect attempt timed out after ")).size(), 1);
    }

    void timeOutDuringTheTunnelUpWait()
    {
        m_tunnel.simulated.unreachableServers = {"fra-1.vpn.test"};
        m_timings.tunnelUpWait = 3s;
        // The connect limit of 300 ms ends long before the 3 s wait. When it strikes, the wait is
        // given up as well, which is why the message about a tunnel that did not establish must
        // not appear in the log.
        m_timings.connectTimeoutSingle = 300ms;
        vpn::VpnController &vpn = start();
        await(vpn.connect(kWireGuard, QStringLiteral("fra-1.vpn.test"), 101, false));
        QTRY_COMPARE(vpn.state()->errorMessage, std::optional<QString>(kTimedOutMessage));
        QCOMPARE(vpn.state()->status, VpnStatus::disconnected);
        QTRY_COMPARE(stage(), QStringLiteral("disconnected"));
        const qsizetype published = m_states.size();
        QTest::qWait(200);
        QCOMPARE(m_states.size(), published);
        QVERIFY(m_log->lines().filter(kTunnelNotUpMessage).isEmpty());
        QVERIFY(!preferences().getString(key(storage::keys::kDuration)));
    }

    // The walk along the failover order asks no new machine once its budget is spent.
    void failoverBudgetEndsTheWalk()
    {
        // Each answer takes 300 ms. The first machine is asked at 0 and the second at 300 ms,
        // still within 500. The second answer comes at 600 ms, past the budget, so 103 is not
        // asked and "boom 2" is the message that remains.
        m_timings.failoverBudget = 500ms;
        vpn::VpnController &vpn = start();
        for (int i = 1; i <= 4; ++i) {
            CannedResponse slow = failure(500, "boom " + std::to_string(i));
            slow.delay = 300ms;
            m_backend->server().queue("POST", kConfigPath, slow);
        }
        await(vpn.connect(kWireGuard, QStringLiteral("fra-1.vpn.test"), 101, true));
        QCOMPARE(requestedIds(m_backend->server()), (QList<qint64>{101, 102}));
        QCOMPARE(vpn.state()->errorMessage, std::optional<QString>(QStringLiteral("boom 2 (HTTP 500)")));
    }

    void upgradeRequiredDuringAConnectOpensTheForcedUpdate()
    {
        // Shared with the handler because the handler is stored outside this function and is only
        // removed in cleanup(), after the locals are gone.
        const auto forced = std::make_shared<QStringList>();
        backend::setForcedUpdateTarget(
            [forced](core::StateGraph &, std::optional<backend::UnsupportedVersionError> details) -> QCoro::Task<> {
                forced->append(details ? details->message() : QString());
                co_return;
            });
        vpn::VpnController &vpn = start();
        // Status 426 says that the app is too old for the backend. No other machine can help with
        // that, so the walk ends after 101 even with failover on.
        m_backend->server().queue("POST", kConfigPath, CannedResponse::json(426, R"({"status":false})"));
        await(vpn.connect(kWireGuard, QStringLiteral("fra-1.vpn.test"), 101, true));

        const QString refused = QStringLiteral("This app version is no longer supported. Please update the app.");
        // Waited for, as the forced update need not have been opened by the time connect()
        // returns. The single entry also says that it is opened once.
        QTRY_COMPARE(*forced, QStringList{refused});
        QCOMPARE(requestedIds(m_backend->server()), QList<qint64>{101});
        QCOMPARE(vpn.state()->status, VpnStatus::disconnected);
        QCOMPARE(vpn.state()->errorMessage, std::optional<QString>(refused));
    }

    void syncStatusOnce_data()
    {
        QTest::addColumn<bool>("tunnelUp");
        QTest::newRow("a tunnel that is up is shown") << true;
        QTest::newRow("a tunnel that is down changes nothing") << false;
    }

    // A single look at the tunnel without polling. It may raise the record to connected but
    // publishes nothing when there is no tunnel, so m_states keeps just the entry that start() put
    // there.
    void syncStatusOnce()
    {
        QFETCH(bool, tunnelUp);
        vpn::VpnController &vpn = start();
        if (tunnelUp) {
            startTunnelDirectly();
            QTRY_COMPARE(stage(), QStringLiteral("connected"));
        }
        await(vpn.syncStatusOnce());
        QCOMPARE(vpn.state()->status, tunnelUp ? VpnStatus::connected : VpnStatus::disconnected);
        if (!tunnelUp) {
            QCOMPARE(m_states.size(), 1); // nothing published
        }
    }

    // -- preference write failures ------------------------------------------------------------

    void preferenceWriteFailuresNeverEscape_data()
    {
        QTest::addColumn<QString>("outcomeCase");
        QTest::addColumn<VpnStatus>("outcome");
        QTest::addColumn<QString>("message"); // "": none
        QTest::newRow("tunnel up") << "up" << VpnStatus::connected << "";
        QTest::newRow("tunnel never up") << "never up" << VpnStatus::disconnected << kTunnelNotUpMessage;
        QTest::newRow("connect time-out") << "time-out" << VpnStatus::disconnected << kTimedOutMessage;
        QTest::newRow("declined prompt") << "declined" << VpnStatus::disconnected << "";
    }

    // The file becomes unwritable once the configuration has arrived (the selection follows
    // the machine at that moment): every connect still ends in a final state.
    void preferenceWriteFailuresNeverEscape()
    {
        QFETCH(QString, outcomeCase);
        QFETCH(VpnStatus, outcome);
        QFETCH(QString, message);
        if (outcomeCase != QLatin1String("up")) {
            m_tunnel.simulated.unreachableServers = {"fra-1.vpn.test"};
        }
        if (outcomeCase == QLatin1String("time-out")) {
            // The time-out row needs the connect limit to end before the wait does: 400 ms against
            // 3 s.
            m_timings.tunnelUpWait = 3s;
            m_timings.connectTimeoutSingle = 400ms;
        }
        m_tunnel.simulated.refusePermission = outcomeCase == QLatin1String("declined");
        vpn::VpnController &vpn = start();
        servers::HomeController &home = servers::homeProvider(*m_graph);
        // The connect to a Frankfurt machine moves the selection away from London, and that
        // happens when the configuration arrives. A selection already on Frankfurt would not
        // change and the listener would not be called.
        home.selectSharedLocation(2, 0); // London: the connect's selection change is the signal
        const QString path = preferences().filePath();
        std::unique_ptr<UnwritablePreferences> unwritable;
        // The listener's context, declared after unwritable so that it is destroyed before it. The
        // lambda refers to unwritable and must not run once that is gone.
        QObject configurationArrived;
        home.stateHolder().listen(&configurationArrived,
                                  [path, &unwritable](const servers::HomeState &, const servers::HomeState &) {
                                      // Only the first change may create the folder. A second
                                      // object would find the folder already there, and the
                                      // assignment would then destroy the first object, whose
                                      // destructor removes it, leaving the preferences writable
                                      // again.
                                      if (!unwritable) {
                                          unwritable = std::make_unique<UnwritablePreferences>(path);
                                      }
                                  });

        await(vpn.connect(kWireGuard, QStringLiteral("fra-1.vpn.test"), 101, false));
        QVERIFY(unwritable);
        QTRY_COMPARE(vpn.state()->status, outcome);
        QTRY_COMPARE(vpn.state()->errorMessage.value_or(QString()), message);
        QVERIFY(!vpn.state()->isGettingConfig);
        // Shows that a write did fail. Without this line the test would also pass if the folder
        // had not stopped anything.
        QVERIFY(!m_log->lines().filter(QStringLiteral("Could not store \"")).isEmpty());
        if (outcome == VpnStatus::connected) {
            await(vpn.applyTunnelStatus(VpnStatus::connected)); // stores "duration": must not throw
            QCOMPARE(vpn.state()->status, VpnStatus::connected);
        }
    }

    // -- lifetimes ----------------------------------------------------------------------------

    void graphResetWhileARequestIsInFlight_data()
    {
        QTest::addColumn<QString>("inFlight");
        QTest::newRow("connect: the configuration request") << "configuration";
        QTest::newRow("connect: a tunnel start past its limit") << "start";
        QTest::newRow("switch: the configuration fetch") << "switch fetch";
    }

    // Every wait of the procedures ends after the controller is gone; nothing of it is touched
    // (the sanitizers watch) and nothing more is asked of the tunnel or the backend.
    void graphResetWhileARequestIsInFlight()
    {
        QFETCH(QString, inFlight);
        // Short, so that the limit of a held start runs out soon after the graph is gone. That is
        // the moment at which a second start would be sent if the procedure still went on.
        m_timings.tunnelStartLimit = 150ms;
        vpn::VpnController &vpn = start();
        // Holding applies to the start case alone; with 0 the recorder lets starts through.
        recordTunnel().holdStarts(inFlight == QLatin1String("start") ? 1 : 0);
        bool finished = false;
        if (inFlight == QLatin1String("configuration")) {
            m_backend->server().queue("POST", kConfigPath, configAnswer(300ms));
            startConnect(vpn, QStringLiteral("fra-1.vpn.test"), 101, false, &finished);
            QTRY_COMPARE(requestedIds(m_backend->server()).size(), 1);
        } else if (inFlight == QLatin1String("start")) {
            startConnect(vpn, QStringLiteral("fra-1.vpn.test"), 101, false, &finished);
            QTRY_COMPARE(m_recording->starts().size(), 1);
        } else {
            // A 503 would normally make the switch fetch again. It arrives 300 ms after the
            // request, when the controller no longer exists, so the request count must stay at 1.
            CannedResponse unavailable = failure(503, "busy");
            unavailable.delay = 300ms;
            m_backend->server().queue("POST", kConfigPath, unavailable);
            runMarking(vpn.switchToFastest(machine(101, "fra-1.vpn.test"), QStringLiteral("fra-2.vpn.test")),
                       &finished);
            QTRY_COMPARE(requestedIds(m_backend->server()).size(), 1);
        }
        const qsizetype starts = m_recording->starts().size();

        m_graph.reset();
        // The coroutines have to come to an end and not merely be abandoned: the flag is only set
        // when the awaited procedure returns.
        QTRY_VERIFY_WITH_TIMEOUT(finished, 2000);
        // 300 ms, twice the start limit, for a late start or request to show itself.
        QTest::qWait(static_cast<int>(m_timings.tunnelStartLimit.count()) * 2);
        QCOMPARE(m_recording->starts().size(), starts);
        QCOMPARE(requestedIds(m_backend->server()).size(), 1);
    }

    // Sign-out discards the controller with the repository; the next account starts clean,
    // and a catalogue discard during its sign-in leaves the selection listener working.
    void signOutAndSignInLeaveNothingBehind()
    {
        m_tunnel.simulated.unreachableServers = {"fra-3.vpn.test"};
        // Read into the first controller's state and changed before the second is built, so the
        // two can be told apart by it.
        await(preferences().setBool(key(storage::keys::kAutoConnect), true));
        vpn::VpnController &first = start();
        QVERIFY(first.state()->isAutoConnectEnabled);
        // The poll has to be running when the controller is discarded. If it went on, it would ask
        // for the repository and thereby build a new one.
        await(first.startStatusPolling());
        await(first.connect(kWireGuard, QStringLiteral("fra-3.vpn.test"), 103, false));
        QVERIFY(first.failedAt().contains(103));
        QVERIFY(first.state()->errorMessage);
        await(first.disconnect());

        // Destroys the controller, so the reference named first must not be used from here on.
        account::SessionService::graphDependencies(*m_graph).discardUserContainers();
        // contains() only looks. Going through vpnProvider() would create the controller it is
        // asking about.
        QVERIFY(!m_graph->contains<vpn::VpnController>());
        QVERIFY(!m_graph->contains<vpn::VpnRepository>());
        // Five poll intervals, 200 ms, in which a poll that had survived would have brought one of
        // the containers back.
        QTest::qWait(static_cast<int>(m_timings.statusPollInterval.count()) * 5);
        QVERIFY(!m_graph->contains<vpn::VpnRepository>()); // the old poll stopped
        QVERIFY(!m_graph->contains<vpn::VpnController>());
        QVERIFY(!m_graph->contains<servers::HomeController>());
        await(preferences().setBool(key(storage::keys::kAutoConnect), false));

        // The next sign-in builds the controller again.
        vpn::VpnController &next = vpn::vpnProvider(*m_graph);
        const VpnState fresh = await(next.firstState());
        QCOMPARE(fresh.status, VpnStatus::disconnected);
        QVERIFY(!fresh.errorMessage);
        QVERIFY(!fresh.isAutoConnectEnabled);
        // Machine 103 was marked by the previous controller. The marks live in the controller, so
        // the next account does not inherit them.
        QVERIFY(next.failedAt().isEmpty());
        await(servers::homeProvider(*m_graph).fetchServers());
        servers::homeProvider(*m_graph).selectSharedLocation(2, 0); // London, not the fastest: no switch
        await(next.connect(kWireGuard, QStringLiteral("fra-2.vpn.test"), 102, false));
        QCOMPARE(next.state()->status, VpnStatus::connected);
        QTest::qWait(static_cast<int>(m_timings.postConnectCheckDelay.count()) * 3); // the check ran
        QCOMPARE(next.state()->currentServer, std::optional<QString>(QStringLiteral("fra-2.vpn.test")));

        // The catalogue is replaced while the controller lives (as a sign-in does); choosing
        // FRA 1 as the fastest in the new one reaches the controller and moves the tunnel.
        m_graph->discard<servers::HomeController, servers::HomeRepository>();
        servers::HomeController &home = servers::homeProvider(*m_graph);
        await(home.fetchServers());
        // Chooses the location that machine 102 belongs to, marked as the fastest. The best
        // machine there is 101, so the check moves the tunnel from fra-2 to fra-1.
        home.selectNodeForVps(machine(102, "fra-2.vpn.test"), true);
        QTRY_COMPARE(next.state()->currentServer, std::optional<QString>(QStringLiteral("fra-1.vpn.test")));
        QTRY_COMPARE(next.state()->status, VpnStatus::connected);
    }

    // -- fastest switching: fetch retries and the fallback ------------------------------------

    void switchFetchRetries_data()
    {
        QTest::addColumn<QList<CannedResponse>>("answers");
        QTest::addColumn<QString>("server");
        // Arrives after 700 ms, while configRequestLimit is set to 300 ms in the test. The request
        // is therefore broken off without an HTTP status, which is retried just like a 5xx.
        CannedResponse late = configAnswer(700ms); // past the request limit: no status
        QTest::newRow("5xx, then a configuration")
            << QList<CannedResponse>{failure(503, "busy"), failure(502, "gateway")} << "fra-1.vpn.test";
        QTest::newRow("no status, then a configuration") << QList<CannedResponse>{late, late} << "fra-1.vpn.test";
        QTest::newRow("three 5xx: the old tunnel stays")
            << QList<CannedResponse>{failure(500, "a"), failure(500, "b"), failure(500, "c")} << "fra-2.vpn.test";
    }

    void switchFetchRetries()
    {
        QFETCH(QList<CannedResponse>, answers);
        QFETCH(QString, server);
        m_timings.configRequestLimit = 300ms;
        vpn::VpnController &vpn = start();
        servers::homeProvider(*m_graph).selectSharedLocation(2, 0); // London: no check interferes
        await(vpn.connect(kWireGuard, QStringLiteral("fra-2.vpn.test"), 102, false));
        // Removes the connect's own request for 102, so that only the switch's fetches are
        // compared.
        m_backend->server().clearRequests();
        for (const CannedResponse &answer : answers) {
            m_backend->server().queue("POST", kConfigPath, answer);
        }

        await(vpn.switchToFastest(machine(101, "fra-1.vpn.test"), QStringLiteral("fra-2.vpn.test")));
        // Three requests in each row, whether the third succeeds or not.
        QCOMPARE(requestedIds(m_backend->server()), (QList<qint64>{101, 101, 101}));
        // Connected in the failing row as well: the old tunnel is only given up once a new
        // configuration is in hand.
        QCOMPARE(vpn.state()->status, VpnStatus::connected);
        QCOMPARE(vpn.state()->currentServer, std::optional<QString>(server));
        QCOMPARE(vpn.failedAt().contains(101), server != QLatin1String("fra-1.vpn.test"));
        QVERIFY(!vpn.isSwitchInProgress());
    }

    // After three failed attempts the switch falls back to the old machine: once in failover
    // mode (four attempts along the failover order), then once on that machine alone.
    void fallbackTriesFailoverThenSingle()
    {
        m_tunnel.simulated.unreachableServers = {"fra-1.vpn.test", "fra-2.vpn.test", "fra-3.vpn.test",
                                                 "par-1.vpn.test", "par-2.vpn.test", "lon-1.vpn.test"};
        // The test goes through three switch attempts, four failover attempts and a single one. At
        // 60 ms each the eight waits add up to about half a second.
        m_timings.tunnelUpWait = 60ms;
        vpn::VpnController &vpn = start();
        await(vpn.switchToFastest(machine(101, "fra-1.vpn.test"), QStringLiteral("fra-2.vpn.test")), 8s);

        const QList<qint64> ids = requestedIds(m_backend->server());
        // 1 + 4 + 1: the switch's fetch, the walk in failover mode, and the last try on the old
        // machine. The three switch attempts share one configuration, so they do not ask three
        // times.
        QCOMPARE(ids.size(), 6);
        QCOMPARE(ids.first(), 101); // the switch's own fetch
        const QList<qint64> failoverFallback = ids.mid(1, 4);
        QCOMPARE(failoverFallback.first(), 102);
        // As a set the four ids are still four, so the walk asked no machine twice.
        QCOMPARE(QSet<qint64>(failoverFallback.cbegin(), failoverFallback.cend()).size(), 4);
        QCOMPARE(ids.last(), 102); // the single fallback
        QCOMPARE(m_log->lines().filter(QStringLiteral("Fastest switch: attempt ")).size(), 3);
        QCOMPARE(vpn.state()->status, VpnStatus::disconnected);
        QVERIFY(vpn.failedAt().contains(101));
        QVERIFY(!vpn.isSwitchInProgress());
    }

private:
    // A machine with just an id and a domain, enough for switching to it or finding its location.
    // The other fields keep their defaults.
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
        // The selection is usually on FRA 1 already, and choosing it again would change nothing
        // and start no check. Going by way of 103 and back makes two real changes. The index 0 at
        // the end confirms that the last one arrived.
        servers::HomeController &home = servers::homeProvider(*m_graph);
        home.selectNodeForVps(machine(103, "fra-3.vpn.test"), true);
        home.selectNodeForVps(machine(102, "fra-2.vpn.test"), true);
        QCOMPARE(home.state().selectedSubServerIndex, 0);
    }

    // Builds the app's objects around the simulated tunnel but does not build the VPN controller,
    // so a test can still prepare preferences or a running tunnel. The plug-in is registered with
    // m_tunnel as it is now, so changes to it have to come before this call.
    void createRig()
    {
        m_registry = std::make_unique<engine::PluginRegistry>();
        engine::PluginRegistrar registrar = m_registry->registrarFor(QStringLiteral("wireguard"));
        plugins::registerWireGuardPlugin(registrar, m_tunnel);

        // The graph gets a plain pointer to the registry, so the registry has to outlive it.
        // cleanup() keeps to that order.
        m_graph = std::make_unique<core::StateGraph>(m_config, m_registry.get());
        // The overrides are registered before anything is asked of the graph. A container that had
        // already been built would have been made with the app's own settings.
        m_graph->overrideWith<servers::HomeRepository>([](core::StateGraph &g) {
            return std::make_unique<servers::HomeRepository>(
                backend::createHttpClient(),
                servers::HomeRepository::Settings{
                    .readAccessToken = [] { return fixed(testsupport::BackendFixture::accessToken()); },
                    .listTimeLimit = 3s,
                    .config = g.config(),
                });
        });
        m_graph->overrideWith<servers::HomeController>([](core::StateGraph &graph) {
            return std::make_unique<servers::HomeController>(
                graph, servers::HomeController::Settings{
                           .timings = {.emptyListRetryDelay = 50ms},
                           .readDeviceId = []() -> QCoro::Task<QString> { co_return kDeviceId; },
                       });
        });
        // Looked up after the plug-in is registered, since the channel comes from it. The
        // repository keeps the reference for its whole life.
        engine::Channel *channel = &tunnelChannel();
        m_graph->overrideWith<vpn::VpnRepository>([this, channel](core::StateGraph &graph) {
            return std::make_unique<vpn::VpnRepository>(
                graph, backend::createHttpClient(), *channel,
                vpn::VpnRepository::Settings{
                    .readAccessToken = [this] { return fixed(m_accessToken); },
                    .readAppAccountToken = [] { return fixed(QStringLiteral("app-account-token")); },
                    .readDeviceId = []() -> QCoro::Task<QString> { co_return kDeviceId; },
                    .timings = m_timings,
                });
        });
        // The factory runs when the controller is first asked for and takes m_timings at that
        // moment. A controller built again after a sign-out therefore gets the same timings.
        m_graph->overrideWith<vpn::VpnController>([this](core::StateGraph &graph) {
            return std::make_unique<vpn::VpnController>(graph, vpn::VpnController::Settings{.timings = m_timings});
        });
        // The catalogue has to be there before a controller is built, because failover order and
        // fastest machine come from it. The check on three locations makes a wrong fixture show up
        // here and not in a later comparison.
        await(servers::homeProvider(*m_graph).fetchServers());
        QCOMPARE(servers::homeProvider(*m_graph).state().servers.size(), 3);
    }

    // A rig with the catalogue loaded and the first state built and its IP refresh done.
    vpn::VpnController &start()
    {
        createRig();
        vpn::VpnController &vpn = vpn::vpnProvider(*m_graph);
        await(vpn.firstState());
        // The first IP refresh starts after 10 ms and is over well within 60 ms, so its state does
        // not turn up in m_states and its request is removed by the next line.
        QTest::qWait(60);
        m_backend->server().clearRequests();
        // A listener only hears changes, so the state at the start is entered by hand. This is why
        // the phases in successPath begin with disconnected and why an untouched record leaves
        // m_states at size 1.
        m_states.append(*vpn.state());
        vpn.stateHolder().listen(this, [this](const std::optional<VpnState> &, const std::optional<VpnState> &next) {
            if (next) {
                m_states.append(*next);
            }
        });
        return vpn;
    }

    // Connected to FRA 1 with the fastest location selected (so a reconnect may move on), through
    // a recording tunnel whose counters the status polls read, with short health limits.
    vpn::VpnController &connectedThroughRecorder()
    {
        // A tunnel without life for 300 ms counts as dead and an idle one is probed every 150 ms,
        // so a silent machine has missed a probe before it is given up. Set before start(), which
        // hands the timings to the controller.
        m_timings.deadTunnelLimit = 300ms;
        m_timings.probeInterval = 150ms;
        // A machine that just failed is not switched back to while the test looks.
        m_timings.failedMachineAvoidance = 60s;
        vpn::VpnController &vpn = start();
        recordTunnel();
        // 101 is the best machine of its location, so the fastest check has no reason to move the
        // connection away while a test watches it.
        await(vpn.connect(kWireGuard, QStringLiteral("fra-1.vpn.test"), 101, true));
        // Started last, when the tunnel is up. The polls read the counters, and without them a
        // dead tunnel would go unnoticed.
        await(vpn.startStatusPolling());
        return vpn;
    }

    static QVariantMap blockingPayload(bool blocking) { return {{QStringLiteral("blocking"), blocking}}; }
    static QVariantMap closedWindowPayload() { return {{QStringLiteral("openUntil"), 0}}; }

    // Replaces the simulated tunnel with a recording one for the rest of the test.
    testsupport::RecordingTunnel &recordTunnel()
    {
        // Built on the rig's channel, so start() or createRig() has to come first. The recorder
        // then answers in place of the simulated plug-in, which is why settings in m_tunnel have
        // no effect on tests that use it.
        m_recording = std::make_unique<testsupport::RecordingTunnel>(tunnelChannel());
        return *m_recording;
    }

    engine::Channel &tunnelChannel() { return *m_registry->channel(QLatin1String(engine::channels::kWireGuard)); }
    vpn::VpnRepository &repository() { return vpn::vpnRepositoryProvider(*m_graph); }

    // Asks the plug-in itself and not the controller, so a test can tell what the tunnel really
    // does from what the record claims.
    QString stage() { return await(tunnelChannel().invoke(QStringLiteral("stage"))).toString(); }

    // Starts a tunnel through the plug-in itself, as an earlier run or another client would.
    void startTunnelDirectly()
    {
        // The plug-in is initialised before it is started, as a client of the channel has to do.
        // The controller learns nothing of this start until it looks at the tunnel's stage.
        QVariantMap initialize{{QStringLiteral("win32ServiceName"), QStringLiteral("wg0")}};
        await(tunnelChannel().invoke(QStringLiteral("initialize"), initialize));
        QVariantMap start{{QStringLiteral("serverAddress"), QStringLiteral("fra-1.vpn.test")},
                          {QStringLiteral("wgQuickConfig"), validConfig()}};
        await(tunnelChannel().invoke(QStringLiteral("start"), start));
    }

    // What the plug-in said about the kill switch's block, in order.
    static QList<bool> blockingEvents(const QSignalSpy &events)
    {
        // Each spied event carries its name first and its payload second. Events of other kinds,
        // such as changes of stage, are skipped.
        QList<bool> said;
        for (const QList<QVariant> &event : events) {
            if (event.at(0).toString() == QLatin1String("blocking")) {
                said.append(event.at(1).toMap().value(QStringLiteral("blocking")).toBool());
            }
        }
        return said;
    }

    // Runs a task without the test waiting for it and sets the flag when it is over. The task is
    // taken by value, so the coroutine keeps it alive after the caller has returned. The flag must
    // stay valid until then, and it stays false if the task throws.
    static QCoro::Task<> runMarking(QCoro::Task<> task, bool *finished)
    {
        co_await std::move(task);
        *finished = true;
    }

    static void startConnect(vpn::VpnController &vpn, QString address, qint64 id, bool failover, bool *finished)
    {
        // The returned task is dropped on purpose. A QCoro task starts running when it is called
        // and goes on without its handle, so the connect proceeds whenever the test lets the event
        // loop run.
        runMarking(vpn.connect(kWireGuard, std::move(address), id, failover), finished);
    }

    static void startRefresh(vpn::VpnController &vpn, bool *finished) { runMarking(vpn.refreshPublicIp(), finished); }

    // Declared before the other members, so the folder is removed after they have been destroyed.
    QTemporaryDir m_dataDir;
    std::unique_ptr<testsupport::BackendFixture> m_backend;
    // Declared before m_graph and m_recording. Members are destroyed in reverse order, so the
    // registry outlives both even if cleanup() has not reset them.
    std::unique_ptr<engine::PluginRegistry> m_registry;
    core::AppConfig m_config;
    std::unique_ptr<core::StateGraph> m_graph;
    std::unique_ptr<testsupport::LogCapture> m_log;
    vpn::VpnTimings m_timings;
    plugins::WireGuardSettings m_tunnel;
    // The initial state and then each state published since start(), in order. The tests use its
    // size as a mark and look at what is added behind it.
    QList<VpnState> m_states;
    // Not reset by init(), so a test that changes it has to restore it itself.
    std::optional<QString> m_accessToken = testsupport::BackendFixture::accessToken();
    int m_logoutRequests = 0;
    // A valid configuration that arrives after 1.2 s.
    CannedResponse m_issueLater = configAnswer(1200ms);
    // Empty in tests that use the simulated tunnel; set by recordTunnel() and released in
    // cleanup() before the channel goes.
    std::unique_ptr<testsupport::RecordingTunnel> m_recording;
};

// Runs the tests under a QCoreApplication: timers, sockets and coroutines have their event loop,
// and no display is needed.
QTEST_GUILESS_MAIN(VpnControllerTest)
#include "tst_vpn_controller.moc"
