/*
 * Drives a real HomeController and HomeRepository against a local test backend and checks the
 * state, the stored preferences, the requests sent and the forced updates. init builds a fresh
 * backend and state graph for every test row, with a fixed token, a fixed device id and a short
 * retry pause put in through overrides. A test prepares preferences, pinned answers or further
 * overrides first and only then calls controller(), because that call creates the controller.
 * Loads are coroutines that await runs to their end, while results that arrive on their own, such
 * as stored preferences, are polled with QTRY macros.
 */
#include "app/backend/backend_errors.h"
#include "app/backend/gates.h"
#include "app/backend/http_client.h"
#include "app/core/log_sink.h"
#include "app/core/state_graph.h"
#include "app/servers/home_controller.h"
#include "app/servers/home_repository.h"
#include "app/servers/machine_ranking.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"
#include "support/backend_fixture.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using devbackend::CannedResponse;
using devbackend::CatalogueKind;
using servers::HomeController;
using servers::HomeState;
using testsupport::await;

namespace {

// Short enough to keep the run quick, yet long enough to be measured: emptyListRetry checks that
// at least this much time passed, and discardDuringALoad waits well past it.
constexpr auto kRetryDelay = 150ms;
const QString kDeviceId = QStringLiteral("device-under-test");
// A successful answer without locations, as opposed to a failed request. The controller treats the
// two differently when the load was not forced.
const std::string kEmptyShared = R"({"status": true, "servers": []})";

QString key(const char *name) { return QLatin1String(name); }

storage::PreferencesStore &preferences() { return *await(storage::PreferencesStore::open()); }

// SERVERS_FIXTURES must expand to the directory that holds the JSON catalogues.
std::filesystem::path fixturePath(const char *name) { return std::filesystem::path(SERVERS_FIXTURES) / name; }

// Location index and node index compared as one value, so a failed check cannot be half right.
struct Position {
    int server;
    int node;
    friend bool operator==(const Position &, const Position &) = default;
};

// The pair does not tell which list it points into: {0, 0} can be a shared or a dedicated node.
// Tests that care check selectedIsDedicatedServer as well.
Position positionOf(const HomeState &state) { return {state.selectedServerIndex, state.selectedSubServerIndex}; }

} // namespace

class HomeControllerTest final : public QObject {
    Q_OBJECT

private slots:
    // The directory serves the whole run, so it is checked once, before any test writes to it.
    void initTestCase() { QVERIFY(m_dataDir.isValid()); }

    void init()
    {
        // The backend comes first because its base URL goes into the configuration, which the
        // graph and the repository then use.
        m_backend = std::make_unique<testsupport::BackendFixture>();
        const core::AppConfig config =
            testsupport::useTestSettings({.dataDir = m_dataDir.path(), .backendBaseUrl = m_backend->baseUrl()});
        m_backend->server().loadCatalogueFile(CatalogueKind::Shared, fixturePath("tied_nodes.json"));
        m_backend->server().loadCatalogueFile(CatalogueKind::Dedicated, fixturePath("one_dedicated.json"));

        // The data directory outlives a single test, so choices stored by the previous one are
        // removed here. Without this, firstStartPicksTheFastestNode would not see a first start.
        for (const char *name : {storage::keys::kLastServerIndex, storage::keys::kLastSubServerIndex,
                                 storage::keys::kIsFastestSelected, storage::keys::kIsDedicatedSelected}) {
            await(preferences().remove(key(name)));
        }
        m_log.clear();
        // The sink captures this test object, so cleanup has to replace it.
        setLogSink([this](const QString &line) { m_log.append(line); });
        m_forcedUpdates.clear();

        m_graph = std::make_unique<core::StateGraph>(config);
        // Both overrides must be in place before a test first reads the controller, since they
        // decide how the containers are built.
        m_graph->overrideWith<servers::HomeRepository>([](core::StateGraph &g) {
            return std::make_unique<servers::HomeRepository>(
                backend::createHttpClient(), servers::HomeRepository::Settings{
                                                 .readAccessToken = []() -> QCoro::Task<std::optional<QString>> {
                                                     co_return testsupport::BackendFixture::accessToken();
                                                 },
                                                 .listTimeLimit = 3s,
                                                 .config = g.config(),
                                             });
        });
        m_graph->overrideWith<HomeController>([](core::StateGraph &graph) {
            return std::make_unique<HomeController>(
                graph, HomeController::Settings{
                           .timings = {.emptyListRetryDelay = kRetryDelay},
                           .readDeviceId = []() -> QCoro::Task<QString> { co_return kDeviceId; },
                       });
        });
        backend::setForcedUpdateTarget(
            [this](core::StateGraph &, std::optional<backend::UnsupportedVersionError> details) -> QCoro::Task<> {
                m_forcedUpdates.append(details ? details->message() : QStringLiteral("<none>"));
                co_return;
            });
    }

    void cleanup()
    {
        // Tear down runs against the order of init. The graph goes before the backend, so no
        // controller or repository outlives the server it talks to, and the log sink is replaced
        // after the graph, so lines written while it is destroyed still have a list to go to.
        backend::setForcedUpdateTarget({});
        m_graph.reset();
        setLogSink(discardingLogSink());
        m_backend.reset();
    }

    void firstStartPicksTheFastestNode()
    {
        HomeController &home = controller();
        // The user id arrives after construction, so it is polled. Its arrival also marks the
        // point where the stored choice can be checked.
        QTRY_COMPARE(home.state().userId, kDeviceId);
        // With nothing stored, the fastest choice is switched on and written back before any list
        // is loaded.
        QCOMPARE(preferences().getBool(key(storage::keys::kIsFastestSelected)), std::optional<bool>(true));

        await(home.fetchServers());
        const HomeState &state = home.state();
        QVERIFY(!state.isLoading);
        QVERIFY(!state.error);
        QCOMPARE(state.servers.size(), 2);
        QCOMPARE(state.dedicatedServers.size(), 1);
        QCOMPARE(positionOf(state), (Position{0, 0})); // two nodes score 80: the earlier one
        QVERIFY(state.isFastestSelected);
        QVERIFY(!state.selectedIsDedicatedServer);
        // Preferences are written after the state has changed, hence the polling. The plain
        // compare below relies on the dedicated flag being stored by the time the index is.
        QTRY_COMPARE(preferences().getInt(key(storage::keys::kLastServerIndex)), std::optional<qint64>(0));
        QCOMPARE(preferences().getBool(key(storage::keys::kIsDedicatedSelected)), std::optional<bool>(false));
    }

    void hydrateRestoresTheStoredChoice()
    {
        // All four values have to be stored before controller() is called, because the controller
        // reads them when it starts.
        await(preferences().setInt(key(storage::keys::kLastServerIndex), 1));
        await(preferences().setInt(key(storage::keys::kLastSubServerIndex), 1));
        await(preferences().setBool(key(storage::keys::kIsFastestSelected), false));
        await(preferences().setBool(key(storage::keys::kIsDedicatedSelected), true));
        HomeController &home = controller();
        QTRY_COMPARE(home.state().userId, kDeviceId);
        // No list has been loaded yet: the indices are restored as plain numbers, without a
        // catalogue to check them against.
        QCOMPARE(positionOf(home.state()), (Position{1, 1}));
        QVERIFY(!home.state().isFastestSelected);
        QVERIFY(home.state().selectedIsDedicatedServer);
    }

    // A reload does not move a fastest choice away from the machine in use while its node is
    // as good as the best one, and does when it is not.
    void stickiness_data()
    {
        QTest::addColumn<qint64>("machineInUse");
        QTest::addColumn<Position>("afterReload");
        // Machine 601 sits in the node at {1, 0}, which ties with {0, 0}. A new pick would go to
        // the earlier node, so staying shows that the machine in use was taken into account.
        QTest::newRow("later node with an equal score stays") << qint64(601) << Position{1, 0};
        QTest::newRow("weaker node moves to the fastest") << qint64(701) << Position{0, 0};
    }

    void stickiness()
    {
        QFETCH(qint64, machineInUse);
        QFETCH(Position, afterReload);
        HomeController &home = controller();
        await(home.fetchServers());
        servers::VpsServer used;
        // Only the id is set, which is enough for selectNodeForVps to find the node.
        used.id = machineInUse;
        // Passing true keeps the choice marked as fastest. A choice by hand would not be
        // reconsidered on reload, and there would be nothing to test.
        home.selectNodeForVps(used, true);
        QVERIFY(home.state().isFastestSelected);

        await(home.fetchServers(true));
        QCOMPARE(positionOf(home.state()), afterReload);
        QVERIFY(home.state().isFastestSelected);
        QTRY_COMPARE(preferences().getInt(key(storage::keys::kLastServerIndex)),
                     std::optional<qint64>(afterReload.server));
    }

    void selectFastestTwiceRotates()
    {
        HomeController &home = controller();
        await(home.fetchServers());
        // Choosing by hand switches the fastest mode off, so the next selectFastest starts at the
        // best node instead of rotating.
        home.selectSharedLocation(1, 1);
        QVERIFY(!home.state().isFastestSelected);

        home.selectFastest();
        const Position first = positionOf(home.state());
        QCOMPARE(first, (Position{0, 0}));
        // The fastest mode is now on, so this call moves to the next node with the same top score:
        // from {0, 0} to {1, 0}, both at 80.
        home.selectFastest();
        const Position second = positionOf(home.state());
        QCOMPARE(second, (Position{1, 0}));
        QVERIFY(home.state().isFastestSelected);
        // The rotated position is stored as well, so a restart comes back to {1, 0} and not to the
        // first of the tied nodes.
        QTRY_COMPARE(preferences().getInt(key(storage::keys::kLastServerIndex)), std::optional<qint64>(1));
        QCOMPARE(preferences().getBool(key(storage::keys::kIsFastestSelected)), std::optional<bool>(true));
    }

    void selectionsByHand()
    {
        HomeController &home = controller();
        await(home.fetchServers());
        const HomeState before = home.state();
        // Four calls with an index out of range: there are two shared locations and one dedicated,
        // so 2 is past the end, as are node 2 of shared location 1 and node 1 of the dedicated
        // one, and -1 is below the start. Each must be ignored as a whole, which comparing the
        // entire state proves.
        home.selectSharedLocation(2, 0);
        home.selectSharedLocation(1, 2);
        home.selectDedicatedLocation(0, 1);
        home.selectDedicatedLocation(-1, 0);
        QCOMPARE(home.state(), before);

        home.selectDedicatedLocation(0, 0);
        QVERIFY(home.state().selectedIsDedicatedServer);
        QVERIFY(!home.state().isFastestSelected);
        // selectedSubServer follows the dedicated flag: the same indices {0, 0} in the shared list
        // would give another node.
        QCOMPARE(home.state().selectedSubServer()->id, 901);
        QTRY_COMPARE(preferences().getBool(key(storage::keys::kIsDedicatedSelected)), std::optional<bool>(true));
        QCOMPARE(preferences().getBool(key(storage::keys::kIsFastestSelected)), std::optional<bool>(false));
    }

    void storedIndicesPastTheEndReadAsNoSelection()
    {
        await(preferences().setInt(key(storage::keys::kLastServerIndex), 5));
        // With the fastest mode on, the load would choose a node itself and replace the 5.
        await(preferences().setBool(key(storage::keys::kIsFastestSelected), false));
        HomeController &home = controller();
        QTRY_COMPARE(home.state().userId, kDeviceId);
        await(home.fetchServers());
        // The index is kept as stored, not clamped to the list. The lookups do the range check and
        // return nothing, so callers have to test their result before using it.
        QCOMPARE(home.state().selectedServerIndex, 5);
        QVERIFY(!home.state().selectedServer());
        QVERIFY(!home.state().selectedSubServer());
    }

    void selectNodeForVps_data()
    {
        QTest::addColumn<servers::VpsServer>("machine");
        QTest::addColumn<bool>("keepFastest");
        QTest::addColumn<Position>("position");
        QTest::addColumn<bool>("dedicated");
        QTest::addColumn<bool>("fastest");
        // Each machine carries a single identifying value, so a row passes only if that value
        // alone is enough for a match.
        servers::VpsServer byDomain;
        byDomain.domain = QStringLiteral("zrh-private.example.net");
        servers::VpsServer byIp;
        byIp.ip = QStringLiteral("198.51.100.3");
        servers::VpsServer unknown;
        unknown.id = 4242;
        // The domain belongs to a dedicated node, so the search has to cover both lists and switch
        // the dedicated flag along with the position.
        QTest::newRow("by domain, dedicated, keeps the hand choice")
            << byDomain << false << Position{0, 0} << true << false;
        QTest::newRow("by ip, marked fastest") << byIp << true << Position{1, 1} << false << true;
        // The position is the one chosen by hand in the test body. Fastest stays false although
        // keepFastest is true: without a match even the flag is left alone.
        QTest::newRow("no match changes nothing") << unknown << true << Position{1, 0} << false << false;
    }

    void selectNodeForVps()
    {
        QFETCH(servers::VpsServer, machine);
        QFETCH(bool, keepFastest);
        QFETCH(Position, position);
        QFETCH(bool, dedicated);
        QFETCH(bool, fastest);
        HomeController &home = controller();
        await(home.fetchServers());
        // Starts every row from a shared choice by hand at {1, 0} with fastest off, so a flag that
        // ends up true can only come from selectNodeForVps.
        home.selectSharedLocation(1, 0);
        home.selectNodeForVps(machine, keepFastest);
        QCOMPARE(positionOf(home.state()), position);
        QCOMPARE(home.state().selectedIsDedicatedServer, dedicated);
        QCOMPARE(home.state().isFastestSelected, fastest);
        QTRY_COMPARE(preferences().getBool(key(storage::keys::kIsDedicatedSelected)), std::optional<bool>(dedicated));
    }

    // One load at a time: callers during a load share its end; forced requests meanwhile
    // collapse into exactly one more load.
    void singleFlight_data()
    {
        QTest::addColumn<QList<bool>>("callsDuringTheLoad"); // force flag of each call
        QTest::addColumn<int>("loads");
        QTest::newRow("non-forced call starts nothing") << QList<bool>{false} << 1;
        QTest::newRow("one forced call: one follow-up") << QList<bool>{true} << 2;
        // Two forced requests more than the row above, yet the same 2 loads: the one under way and
        // a single follow-up for all of them.
        QTest::newRow("three forced calls: still one follow-up") << QList<bool>{true, false, true, true} << 2;
    }

    void singleFlight()
    {
        QFETCH(QList<bool>, callsDuringTheLoad);
        QFETCH(int, loads);
        // The delay keeps the first load open while the other calls are made. With an immediate
        // answer they might find it finished and start loads of their own.
        CannedResponse slow = CannedResponse::json(200, readFixture("tied_nodes.json"));
        slow.delay = 300ms;
        m_backend->server().pin("GET", "/api/servers", slow);
        HomeController &home = controller();

        QList<std::shared_ptr<size_t>> loadsSeenAtTheEnd;
        // Wraps a call so that the number of requests the backend has seen is noted at the moment
        // the call ends. The counter is shared because the coroutine writes to it long after this
        // lambda has returned.
        const auto track = [this, &loadsSeenAtTheEnd](QCoro::Task<> call) {
            auto seen = std::make_shared<size_t>(0);
            loadsSeenAtTheEnd.append(seen);
            return recordLoadsWhenDone(std::move(call), seen);
        };
        std::vector<QCoro::Task<>> running;
        // A QCoro task starts running when it is created, so this load is under way before the
        // loop below adds its callers.
        running.push_back(track(home.fetchServers(true)));
        for (const bool force : callsDuringTheLoad) {
            running.push_back(track(home.fetchServers(force)));
        }
        for (QCoro::Task<> &call : running) {
            await(std::move(call));
        }
        // The first load counts too: one forced caller gives 1 + 1 = 2.
        QCOMPARE(m_backend->server().requests("GET", "/api/servers").size(), size_t(loads));
        for (const auto &seen : loadsSeenAtTheEnd) {
            QCOMPARE(*seen, size_t(loads)); // every caller waited for the follow-up too
        }
        QVERIFY(!home.state().isLoading);
    }

    // An empty shared list is loaded once more after a pause when the load was forced or
    // failed, never after a refused version.
    void emptyListRetry_data()
    {
        QTest::addColumn<bool>("force");
        QTest::addColumn<std::optional<CannedResponse>>("answer");
        QTest::addColumn<int>("loads");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("forcedUpdates");
        // The answer column is optional: a row without one pins nothing, and the catalogue loaded
        // by init is served.
        const auto empty = std::optional(CannedResponse::json(200, kEmptyShared));
        QTest::newRow("forced, empty: retried") << true << empty << 2 << QString() << QStringList();
        QTest::newRow("not forced, empty, no error: not retried") << false << empty << 1 << QString() << QStringList();
        // The pinned 500 also meets the retry, so the second load fails as well and the error is
        // still there at the end.
        QTest::newRow("not forced, failed: retried")
            << false << std::optional(CannedResponse::json(500, "{}")) << 2
            << QStringLiteral("Could not reach the server. Check your connection and try again.") << QStringList();
        QTest::newRow("forced, a list arrived: not retried")
            << true << std::optional<CannedResponse>() << 1 << QString() << QStringList();
        // The only row where the server's own message reaches the user. It is passed to the forced
        // update too, and the list stays at one request although the load was forced.
        QTest::newRow("refused version: not retried, forced update")
            << true << std::optional(CannedResponse::json(426, R"({"message": "Version 1.2.7 is retired"})")) << 1
            << QStringLiteral("Version 1.2.7 is retired") << QStringList{QStringLiteral("Version 1.2.7 is retired")};
    }

    void emptyListRetry()
    {
        QFETCH(bool, force);
        QFETCH(std::optional<CannedResponse>, answer);
        QFETCH(int, loads);
        QFETCH(QString, error);
        QFETCH(QStringList, forcedUpdates);
        if (answer) {
            m_backend->server().pin("GET", "/api/servers", *answer);
        }
        HomeController &home = controller();
        // Once a failure is on screen, the retry does not take it away again.
        QObject listening;
        // These two flags follow the order of events: loadingAfterError turns true only if a
        // loading state is published after one that carried an error.
        bool errorShown = false;
        bool loadingAfterError = false;
        home.stateHolder().listen(&listening,
                                  [&errorShown, &loadingAfterError](const HomeState &, const HomeState &next) {
                                      // Updated before errorShown, so the state that first brings
                                      // the error is not held against itself, only the states
                                      // after it.
                                      loadingAfterError = loadingAfterError || (errorShown && next.isLoading);
                                      errorShown = errorShown || next.error.has_value();
                                  });
        // Started just before the load, so the time measured covers both requests and the pause
        // between them.
        QElapsedTimer clock;
        clock.start();
        await(home.fetchServers(force));
        QVERIFY(!loadingAfterError);
        QCOMPARE(m_backend->server().requests("GET", "/api/servers").size(), size_t(loads));
        // Two requests alone would not show that the pause was kept, so the elapsed time must
        // reach it.
        if (loads == 2) {
            QVERIFY(clock.elapsed() >= kRetryDelay.count());
        }
        QCOMPARE(home.state().error.value_or(QString()), error);
        QCOMPARE(m_forcedUpdates, forcedUpdates);
        QVERIFY(!home.state().isLoading);
    }

    void failedLoads_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<std::optional<CannedResponse>>("answer");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("sharedLocations");
        QTest::addColumn<int>("dedicatedLocations");
        // The earlier 2 shared and 1 dedicated locations survive the failed reload. The server's
        // "boom" is not shown, the general sentence takes its place.
        QTest::newRow("shared list fails: earlier lists stay, with the error")
            << QStringLiteral("/api/servers") << std::optional(CannedResponse::json(500, R"({"message": "boom"})"))
            << QStringLiteral("Could not reach the server. Check your connection and try again.") << 2 << 1;
        // The dedicated list is optional: its failure leaves no error in the state, but the
        // location loaded earlier is dropped, from 1 to 0.
        QTest::newRow("dedicated list fails: load succeeds without it")
            << QStringLiteral("/api/dedicated/servers") << std::optional(CannedResponse::json(500, "{}")) << QString()
            << 2 << 0;
    }

    void failedLoads()
    {
        QFETCH(QString, path);
        QFETCH(std::optional<CannedResponse>, answer);
        QFETCH(QString, error);
        QFETCH(int, sharedLocations);
        QFETCH(int, dedicatedLocations);
        HomeController &home = controller();
        await(home.fetchServers());
        // Pinned after the first load, so there are earlier lists to keep or lose when the reload
        // fails.
        m_backend->server().pin("GET", path.toStdString(), *answer);
        await(home.fetchServers(true));
        QCOMPARE(home.state().error.value_or(QString()), error);
        QCOMPARE(home.state().servers.size(), sharedLocations);
        QCOMPARE(home.state().dedicatedServers.size(), dedicatedLocations);
        QVERIFY(!home.state().isLoading);
        if (dedicatedLocations == 0) {
            // With no error in the state, the log is the only trace of this failure. contains
            // compares whole entries, so the line has to match to the letter, and the full log is
            // printed when it does not.
            QVERIFY2(m_log.contains(QStringLiteral("Failed to load dedicated servers: Exception: Failed to load "
                                                   "Dedicated server list: Network error")),
                     qPrintable(m_log.join(QLatin1Char('\n'))));
        }
    }

    void missingTokenAsksToSignIn()
    {
        // Replaces the repository override made in init. This works because nothing has read the
        // controller yet.
        m_graph->overrideWith<servers::HomeRepository>([](core::StateGraph &g) {
            return std::make_unique<servers::HomeRepository>(
                backend::createHttpClient(),
                servers::HomeRepository::Settings{
                    .readAccessToken = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                    .listTimeLimit = 3s,
                    .config = g.config(),
                });
        });
        HomeController &home = controller();
        await(home.fetchServers());
        QCOMPARE(home.state().error, std::optional<QString>(QStringLiteral("Please sign in again.")));
        // Not a single request of any kind: the missing token is noticed before the network is
        // used.
        QVERIFY(m_backend->server().requests().empty());
    }

    void recordLoadFailure_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("forcedUpdates");
        QTest::newRow("version wording: forced update without details")
            << QStringLiteral("Please update the app")
            << QStringLiteral("This app version is no longer supported. Please update the app.")
            << QStringList{QStringLiteral("<none>")};
        QTest::newRow("other failure: the load sentence only")
            << QStringLiteral("Failed to load Server list: Network error")
            << QStringLiteral("Could not reach the server. Check your connection and try again.") << QStringList();
    }

    void recordLoadFailure()
    {
        QFETCH(QString, message);
        QFETCH(QString, error);
        QFETCH(QStringList, forcedUpdates);
        HomeController &home = controller();
        // The failure is handed over directly, without a load, so the mapping from exception to
        // sentence is tested without the backend.
        home.recordLoadFailure(std::make_exception_ptr(backend::ApiMessageError(message)));
        QCOMPARE(home.state().error, std::optional<QString>(error));
        QVERIFY(!home.state().isLoading);
        // Compared without polling: the recording target never suspends, so its entry must be
        // there as soon as recordLoadFailure returns.
        QCOMPARE(m_forcedUpdates, forcedUpdates);
        home.clearError();
        QVERIFY(!home.state().error);
    }

    void refreshRequestStartsAForcedLoad()
    {
        HomeController &home = controller();
        await(home.fetchServers());
        home.requestServerRefresh();
        // requestServerRefresh returns nothing to wait for, but the loading flag must be set by
        // the time it returns. The end of the load is then seen by polling that flag.
        QVERIFY(home.state().isLoading);
        QTRY_VERIFY(!home.state().isLoading);
        // One request from fetchServers and one from the refresh, which loads again although a
        // list is already there.
        QCOMPARE(m_backend->server().requests("GET", "/api/servers").size(), 2u);
    }

    // The local backend's own demo catalogue, as the demo run serves it, loads completely.
    void demoCatalogueLoads()
    {
        // Undoes the fixture files loaded by init, so the backend serves its built-in catalogue.
        m_backend->server().resetCatalogue(CatalogueKind::Shared);
        m_backend->server().resetCatalogue(CatalogueKind::Dedicated);
        HomeController &home = controller();
        await(home.fetchServers());
        const HomeState &state = home.state();
        QVERIFY2(!state.error, qPrintable(state.error.value_or(QString())));
        QVERIFY(!state.servers.isEmpty());
        QVERIFY(!state.dedicatedServers.isEmpty());
        QVERIFY(state.selectedSubServer());
        // A selected node is not enough: it must also hold a machine that is active and up, or
        // there would be nothing to connect to.
        QVERIFY(servers::bestVpsServer(state.selectedSubServer()->vpsGroup));
        // Cut to 400 characters to keep the test output readable.
        qInfo().noquote() << state.toString().left(400);
    }

    // Sign-out discards the catalogue containers whenever it comes, a load may be under way. That
    // load ends quietly, publishes nothing into the container it belonged to, and the next read
    // builds a fresh container that starts clean and loads normally.
    void discardDuringALoad_data()
    {
        QTest::addColumn<bool>("whileWaitingForTheAnswer"); // otherwise during the empty-list retry
        QTest::newRow("waiting for the answer") << true;
        QTest::newRow("waiting to retry an empty list") << false;
    }

    void discardDuringALoad()
    {
        QFETCH(bool, whileWaitingForTheAnswer);
        CannedResponse answer = whileWaitingForTheAnswer ? CannedResponse::json(200, readFixture("tied_nodes.json"))
                                                         : CannedResponse::json(200, kEmptyShared);
        // The 300 ms keep the answer outstanding while the containers are discarded. In the other
        // case the empty list comes at once, so the discard falls into the 150 ms retry pause.
        answer.delay = whileWaitingForTheAnswer ? 300ms : 0ms;
        m_backend->server().pin("GET", "/api/servers", answer);

        // A QPointer turns null when its object is deleted, which lets the test see that the old
        // controller is really gone.
        const QPointer<HomeController> old(&controller());
        // The counter and the flag are shared with the listener, which keeps its own copies of the
        // pointers.
        auto publishedAfterDiscard = std::make_shared<int>(0);
        auto discarded = std::make_shared<bool>(false);
        QObject listener;
        old->stateHolder().listen(&listener, [publishedAfterDiscard, discarded](const HomeState &, const HomeState &) {
            if (*discarded) {
                ++*publishedAfterDiscard;
            }
        });
        QCoro::Task<> loading = old->fetchServers(true);
        // Waits until the request has reached the backend, otherwise the discard could come before
        // there is a load to interrupt.
        QTRY_COMPARE(m_backend->server().requests("GET", "/api/servers").size(), 1u);
        if (!whileWaitingForTheAnswer) {
            QTRY_VERIFY(old->state().error || !old->state().isLoading); // the first load ended empty
        }

        *discarded = true;
        // The flag is set before this call, so anything published while the containers are being
        // discarded is counted as well.
        m_graph->discard<HomeController>();
        m_graph->discard<servers::HomeRepository>();
        // The interrupted load must still come to an end, without an exception. A load that was
        // merely abandoned would leave this waiting.
        await(std::move(loading));
        // Polled, since the controller may be deleted a little later than it is discarded. From
        // here on old must not be used.
        QTRY_VERIFY(!old);
        // 150 + 350 = 500 ms, longer than the 300 ms answer and the 150 ms pause, so a late
        // publication or retry has had time to show up.
        QTest::qWait(static_cast<int>(kRetryDelay.count()) + 350); // past the answer and the retry
        QCOMPARE(*publishedAfterDiscard, 0);
        QCOMPARE(m_backend->server().requests("GET", "/api/servers").size(), 1u); // no retry after the discard

        // Without the pinned answer the fixture catalogue from init is served again, with its two
        // shared locations.
        m_backend->server().unpin("GET", "/api/servers");
        HomeController &fresh = controller();
        // A new controller starts out as loading with empty lists. An old error or list here would
        // mean that state had leaked from the discarded one.
        QVERIFY(fresh.state().isLoading);
        QVERIFY(fresh.state().servers.isEmpty());
        QVERIFY(!fresh.state().error);
        await(fresh.fetchServers());
        QVERIFY2(!fresh.state().error, qPrintable(fresh.state().error.value_or(QString())));
        QCOMPARE(fresh.state().servers.size(), 2);
        QVERIFY(!fresh.state().isLoading);
    }

private:
    // The first call builds the controller and thereby starts reading the preferences. Later calls
    // in a test return the same one until it is discarded.
    HomeController &controller() { return servers::homeProvider(*m_graph); }

    static std::string readFixture(const char *name)
    {
        QFile file(QString::fromStdString(fixturePath(name).string()));
        if (!file.open(QIODevice::ReadOnly)) {
            // Ends the run at once: QVERIFY cannot be used here because it returns without a
            // value, and an empty fixture would only lead to confusing failures later.
            qFatal("missing fixture %s", name);
        }
        return file.readAll().toStdString();
    }

    // A member function rather than a capturing lambda: its parameters are kept in the coroutine
    // for as long as it runs, while captures would vanish with the lambda. The count is read only
    // after the call has ended.
    QCoro::Task<> recordLoadsWhenDone(QCoro::Task<> call, std::shared_ptr<size_t> seen)
    {
        co_await std::move(call);
        *seen = m_backend->server().requests("GET", "/api/servers").size();
    }

    // One directory for the whole run, so stored preferences pass from test to test unless init
    // removes them.
    QTemporaryDir m_dataDir;
    std::unique_ptr<testsupport::BackendFixture> m_backend;
    // Declared after the backend and so destroyed before it, which matches the order used in
    // cleanup.
    std::unique_ptr<core::StateGraph> m_graph;
    QStringList m_log;
    // One entry for each call of the forced update target, in the order they came.
    QStringList m_forcedUpdates;
};

// No GUI is needed, but the application object is: the coroutines, the local backend and the QTRY
// macros all depend on its event loop.
QTEST_GUILESS_MAIN(HomeControllerTest)
#include "tst_home_controller.moc"
