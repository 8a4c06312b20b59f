/*
 * Drives the locations panel view model from end to end, with a local backend serving the
 * catalogue and with recorded connection, scripted ping, notice and launch services in place of
 * real ones. A test scripts the backend or the services, calls startPanel(), waits for the rows to
 * load, acts on the panel as a user would, and then checks the list model, the home state or what
 * the services recorded. Much of the work is asynchronous, so results are awaited or polled rather
 * than read straight after the action. The data directory is shared by all tests, which is why
 * saved preferences are wiped and the other objects rebuilt before each one.
 */
#include "app/locations/favourites_and_recents.h"
#include "app/locations/locations_panel_view_model.h"
#include "app/servers/home_controller.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"
#include "support/catalogue_json.h"
#include "support/fake_services.h"
#include "support/panel_fixture.h"
#include "support/test_support.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using devbackend::CannedResponse;
using devbackend::CatalogueKind;
using locations::LocationListModel;
using locations::LocationsPanelViewModel;
using testcatalogue::LocationSpec;
using testcatalogue::NodeSpec;
using testsupport::await;
using Area = LocationsPanelViewModel::Area;

namespace {

// Passed to the panel as its probe limit. The delays the tests script (10, 40 and 80 ms) stay
// below it. A scripted answer may exceed it: 250 ms is expected to show as 250, as it is a value
// to report and not time spent waiting.
constexpr auto kProbeLimit = 200ms;

// Three small locations and one with five nodes; ids are location*10+n for nodes.
QList<LocationSpec> sharedLocations()
{
    // The node counts matter: Austria has 1, Belgium 3 and Canada 5, so Belgium sits just below
    // the four nodes that make a row expandable and Canada above. These nine hosts and the
    // dedicated one make the ten that the probe test counts.
    return {
        {1, QStringLiteral("Austria"), {{11, QStringLiteral("Vienna"), QStringLiteral("10.1.1.1")}}},
        {2,
         QStringLiteral("Belgium"),
         {{21, QStringLiteral("Brussels"), QStringLiteral("10.1.2.1")},
          {22, QStringLiteral("Antwerp"), QStringLiteral("10.1.2.2")},
          {23, QStringLiteral("Ghent"), QStringLiteral("10.1.2.3")}}},
        {3,
         QStringLiteral("Canada"),
         {{31, QStringLiteral("Toronto"), QStringLiteral("10.1.3.1")},
          {32, QStringLiteral("Montreal"), QStringLiteral("10.1.3.2")},
          {33, QStringLiteral("Vancouver"), QStringLiteral("10.1.3.3")},
          {34, QStringLiteral("Calgary"), QStringLiteral("10.1.3.4")},
          {35, QStringLiteral("Ottawa"), QStringLiteral("10.1.3.5")}}},
    };
}

// Id 7 does not occur among the shared locations, so it adds a fourth row to the full list and can
// only be selected as a dedicated server.
QList<LocationSpec> dedicatedLocations()
{
    return {{7, QStringLiteral("Dedicated Denmark"), {{71, QStringLiteral("Copenhagen"), QStringLiteral("10.7.1.1")}}}};
}

// Gives the current row of a location, or -1 if it is not listed. Sorting, searching or changing
// tab moves rows, so look the row up again after each of these instead of keeping it.
int rowOf(const LocationListModel &model, qint64 locationId)
{
    for (int i = 0; i < model.rowCount(); ++i) {
        if (model.rows().at(i).locationId == locationId) {
            return i;
        }
    }
    return -1;
}

// An id that is not listed gives row -1 and so an invalid model index. Where a filter could drop
// the row, check rowOf() first, or a missing row will look like a wrong role value.
QVariant roleOf(const LocationListModel &model, qint64 locationId, LocationListModel::Role role)
{
    return model.data(model.index(rowOf(model, locationId)), role);
}

} // namespace

// Qt Test runs init() before and cleanup() after each test and each data row. The panel is not
// made in init(), so a test can script the backend and ping before the first load begins.
class LocationsPanelTest final : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so preferences written by one test are still on disk when
    // the next one starts.
    QTemporaryDir m_dataDir;
    // Owns the backend and the graph the panel is built on, so it has to outlive m_panel.
    std::unique_ptr<testsupport::PanelFixture> m_fixture;
    // Shared between the test and the panel's services: a test changes the status here and the
    // panel sees it, and the panel's calls show up here as text in the order they were made.
    std::shared_ptr<testsupport::RecordedConnection> m_connection;
    std::shared_ptr<testsupport::ScriptedPing> m_ping;
    QStringList m_notices;
    QStringList m_launches;
    // Declared last so that it is also destroyed first, before the fixture and the lists its
    // callbacks write to.
    std::unique_ptr<LocationsPanelViewModel> m_panel;

    // Returns as soon as loading has begun, with the panel still showing placeholders; call
    // waitForRows() before using rows. The reference is valid until cleanup() or the next
    // startPanel(). Replies pinned on the backend beforehand stay in force, which is how a failing
    // first load is arranged.
    LocationsPanelViewModel &startPanel(bool dedicated = true)
    {
        // Both catalogue bodies must be in place before start(), since the first load asks for
        // them.
        m_fixture->backend->server().setCatalogueBody(CatalogueKind::Shared,
                                                      testcatalogue::catalogueJson(sharedLocations()));
        m_fixture->backend->server().setCatalogueBody(
            CatalogueKind::Dedicated,
            testcatalogue::catalogueJson(dedicated ? dedicatedLocations() : QList<LocationSpec>{}, true));
        // The callbacks capture this and append to the test's own lists. A probe interval of 60 s
        // is far longer than any wait here, so no periodic pass disturbs the counts; the passes
        // seen are the one after loading and those a test requests. The batch size of 6 splits the
        // ten hosts into 6 + 4.
        LocationsPanelViewModel::Services services{
            .connection = m_connection->control(m_connection),
            .ping = m_ping->ping(m_ping),
            .showErrorNotice = [this](const QString &text) { m_notices.append(text); },
            .launchUrl = [this](QUrl url, bool external) -> QCoro::Task<bool> {
                m_launches.append((external ? QStringLiteral("external ") : QStringLiteral("default "))
                                  + url.toString());
                // Refuses the external mode and accepts the default one, so a launch has to go
                // through the fallback to succeed.
                co_return !external;
            },
            .contactPageUrl = QUrl(QStringLiteral("https://zembrel.test/contact")),
            .timings = {.probeInterval = 60s, .probeLimit = kProbeLimit, .probeBatchSize = 6},
        };
        m_panel = std::make_unique<LocationsPanelViewModel>(*m_fixture->graph, std::move(services));
        m_panel->start();
        return *m_panel;
    }

    // Looked up from the current graph on each call, because init() replaces the graph for every
    // test. Tests use it to see the selection that a tap on the panel left in the home state.
    servers::HomeController &home() { return servers::homeProvider(*m_fixture->graph); }

    // Keeps the event loop turning while the catalogue arrives, for up to 5 s. By default a
    // timeout returns from this helper only, so the test then goes on to its next line with the
    // failure already recorded.
    void waitForRows(LocationsPanelViewModel &panel) { QTRY_COMPARE_WITH_TIMEOUT(panel.listArea(), Area::Rows, 5000); }

    // Scripts the same round trip for all ten hosts, the dedicated one included. Give a single
    // host another value after this call, not before, or it is overwritten.
    void answerEveryHost(int milliseconds)
    {
        for (const LocationSpec &location : sharedLocations() + dedicatedLocations()) {
            for (const NodeSpec &node : location.nodes) {
                m_ping->answers.insert(node.host, std::chrono::milliseconds(milliseconds));
            }
        }
    }

private slots:
    // A failure here makes Qt Test skip all the tests, which is right because none can store
    // preferences without the directory.
    void initTestCase() { QVERIFY(m_dataDir.isValid()); }

    void init()
    {
        m_fixture = std::make_unique<testsupport::PanelFixture>(m_dataDir.path());
        storage::PreferencesStore &preferences = *await(storage::PreferencesStore::open());
        // Favourites, recents and the selection would otherwise leak in from the test before.
        // fastestAgainWhileConnectedDoesNothing(), for one, relies on fastest being selected at
        // the start. This has to happen before a panel starts and reads them.
        for (const char *key : {storage::keys::kFavoriteServerIds, storage::keys::kRecentServerIds,
                                storage::keys::kLastServerIndex, storage::keys::kLastSubServerIndex,
                                storage::keys::kIsFastestSelected, storage::keys::kIsDedicatedSelected}) {
            await(preferences.remove(QLatin1String(key)));
        }
        // Fresh objects drop the status, answers, delay and recorded events that the previous test
        // left behind.
        m_connection = std::make_shared<testsupport::RecordedConnection>();
        m_ping = std::make_shared<testsupport::ScriptedPing>();
        m_notices.clear();
        m_launches.clear();
    }

    // Also runs after a failed test. The panel goes first because it was built on the fixture's
    // graph.
    void cleanup()
    {
        m_panel.reset();
        m_fixture.reset();
    }

    void placeholdersUntilTheFirstLoadThenRows()
    {
        LocationsPanelViewModel &panel = startPanel();
        // The event loop has not run since start(), so no reply can have been handled yet.
        QCOMPARE(panel.listArea(), Area::Placeholders);
        waitForRows(panel);
        // Sorted by name: Austria, Belgium, Canada, Dedicated Denmark.
        QCOMPARE(panel.locations()->count(), 4);
        QCOMPARE(panel.locations()->rows().at(3).locationId, 7);
        QVERIFY(panel.fastestCardShown());

        // The dedicated tab hides the fastest card and lists only location 7.
        panel.setTabIndex(static_cast<int>(locations::panel::Tab::DedicatedIp));
        QVERIFY(!panel.fastestCardShown());
        QCOMPARE(panel.locations()->count(), 1);
        // The search is stored in lower case and survives a change of tab. Copenhagen does not
        // match it, so the dedicated tab turns to its info view; the full list finds Canada
        // through its node Montreal; Favorites, with nothing starred, ends up as NoLocations
        // rather than the info view.
        panel.setSearchText(QStringLiteral("MONTREAL"));
        QCOMPARE(panel.searchText(), QStringLiteral("montreal"));
        QCOMPARE(panel.listArea(), Area::DedicatedInfo);
        panel.setTabIndex(static_cast<int>(locations::panel::Tab::AllLocations));
        QCOMPARE(panel.listArea(), Area::Rows);
        QCOMPARE(panel.locations()->count(), 1);
        panel.setTabIndex(static_cast<int>(locations::panel::Tab::Favorites));
        QCOMPARE(panel.listArea(), Area::NoLocations);
    }

    // All rows look at Canada. Its own name contains no o, but Toronto, Montreal, Vancouver and
    // Ottawa do, which gives exactly the four matches needed to open the row; Calgary drops out.
    // With calg one node is left, so the row cannot expand and its node list is empty. A match on
    // the location's name keeps all five nodes but leaves the row closed.
    void searchByNodeNameExpandsOnlyWhenFourOrMoreMatch_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("expandable");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<int>("nodes");
        QTest::newRow("every node by the location's name") << QStringLiteral("canada") << true << false << 5;
        QTest::newRow("four nodes match") << QStringLiteral("o") << true << true << 4;
        QTest::newRow("one node matches") << QStringLiteral("calg") << false << false << 0;
    }

    void searchByNodeNameExpandsOnlyWhenFourOrMoreMatch()
    {
        QFETCH(QString, search);
        QFETCH(bool, expandable);
        QFETCH(bool, expanded);
        QFETCH(int, nodes);
        LocationsPanelViewModel &panel = startPanel();
        waitForRows(panel);
        panel.setSearchText(search);
        const LocationListModel &model = *panel.locations();
        // Without this check a filtered-out Canada would surface as a confusing role mismatch
        // below.
        QVERIFY(rowOf(model, 3) >= 0);
        QCOMPARE(roleOf(model, 3, LocationListModel::ExpandableRole).toBool(), expandable);
        QCOMPARE(roleOf(model, 3, LocationListModel::ExpandedRole).toBool(), expanded);
        QCOMPARE(roleOf(model, 3, LocationListModel::NodesRole).toList().size(), nodes);
    }

    void probesRunInBatchesOfSix()
    {
        // Answers and delay are set before the panel starts, because the first pass begins without
        // being asked.
        answerEveryHost(20);
        m_ping->delay = 40ms;
        LocationsPanelViewModel &panel = startPanel();
        waitForRows(panel);
        // The first pass starts by itself when the catalogue arrives: 10 hosts, batches 6 + 4.
        QTRY_COMPARE_WITH_TIMEOUT(panel.prober().table().size(), 10, 3000);
        // The table can be full a moment before the pass is over, and the checks below need a
        // finished pass.
        QTRY_VERIFY(!panel.isProbing());
        // Exactly six, so the test fails both if the limit is exceeded and if hosts are measured
        // one by one.
        QCOMPARE(m_ping->mostAtOnce, 6);
        const QStringList &events = m_ping->events;
        int starts = 0;
        int ends = 0;
        for (const QString &event : events) {
            if (event.startsWith(QLatin1String("start"))) {
                ++starts;
                if (starts == 7) {
                    QCOMPARE(ends, 6); // the second batch waits for the whole first one
                }
            } else {
                // Whatever does not begin with start is counted as an end.
                ++ends;
            }
        }
        QCOMPARE(starts, 10);

        // Without force nothing is measured again; forced, everything is.
        m_ping->events.clear();
        await(panel.probeVisibleList(false));
        QVERIFY(m_ping->events.isEmpty());
        // Ten hosts, each with a start and an end event, make 20. The await covers the whole pass,
        // so no polling is needed.
        await(panel.probeVisibleList(true));
        QCOMPARE(m_ping->events.size(), 20);
    }

    void onePassAtATimeAndNoHostTwice()
    {
        answerEveryHost(20);
        // A long delay keeps the first pass open: two batches of 80 ms take about 160 ms, enough
        // for the poll below to catch it running.
        m_ping->delay = 80ms;
        LocationsPanelViewModel &panel = startPanel();
        waitForRows(panel);
        QTRY_VERIFY(panel.isProbing());
        m_ping->events.clear();
        await(panel.probeVisibleList(true)); // returns at once: a pass is running
        // Only starts are checked, because hosts already being measured may still report their end
        // after the events were cleared.
        QVERIFY(m_ping->events.filter(QStringLiteral("start")).isEmpty());
    }

    void latencyColoursTheBars()
    {
        m_ping->delay = 10ms;
        answerEveryHost(50);
        // Austria has a single node, so this value alone decides its row. 250 lies in the orange
        // range of 181 to 280 ms, while the other hosts stay at 50.
        m_ping->answers.insert(QStringLiteral("10.1.1.1"), 250ms);
        LocationsPanelViewModel &panel = startPanel();
        waitForRows(panel);
        const LocationListModel &model = *panel.locations();
        QTRY_COMPARE(roleOf(model, 1, LocationListModel::LatencyMsRole).toInt(), 250);
        QCOMPARE(roleOf(model, 1, LocationListModel::LatencyColorRole).value<QColor>(), QColor(0xFF, 0x98, 0x00));
        QTRY_COMPARE(roleOf(model, 3, LocationListModel::LatencyMsRole).toInt(), 50);

        // The host stops answering: its value goes and the bars turn teal again.
        m_ping->answers.remove(QStringLiteral("10.1.1.1"));
        // A pass asked for while another runs returns at once without measuring, so the old 250
        // would remain. Wait for the first pass to end before forcing the next.
        QTRY_VERIFY(!panel.isProbing());
        await(panel.probeVisibleList(true));
        // The role reports -1 when there is no latency, since it is read as an int.
        QTRY_COMPARE(roleOf(model, 1, LocationListModel::LatencyMsRole).toInt(), -1);
        QCOMPARE(roleOf(model, 1, LocationListModel::LatencyColorRole).value<QColor>(), QColor(0x41, 0xA4, 0x9A));
        // A host that fails to answer keeps its entry in the table, without a value, instead of
        // being removed.
        QVERIFY(panel.prober().table().contains(QStringLiteral("10.1.1.1")));
    }

    void tappingASmallLocationConnectsToItsFirstNode()
    {
        LocationsPanelViewModel &panel = startPanel();
        waitForRows(panel);
        const int belgium = rowOf(*panel.locations(), 2);
        panel.pickRow(belgium);
        // Belgium's first node is 21 at 10.1.2.1. The number in the recorded text is ten times the
        // node id, here 210, and the other tests follow the same pattern.
        QTRY_COMPARE(m_connection->calls, QStringList{QStringLiteral("connect 10.1.2.1 210")});
        // The home state holds positions in the shared catalogue, not ids: Belgium has id 2 but
        // index 1, and its node index is 0. Recents, below, hold the location's id instead.
        QCOMPARE(home().state().selectedServerIndex, 1);
        QCOMPARE(home().state().selectedSubServerIndex, 0);
        QVERIFY(!home().state().isFastestSelected);
        QTRY_COMPARE(panel.personalLists().recents(), QList<qint64>{2});
        QTRY_VERIFY(roleOf(*panel.locations(), 2, LocationListModel::SelectedRole).toBool());
    }

    // A tap on a row's header opens a location of four or more nodes and picks any other; the
    // mark at the row's end follows: a chevron, an open arrow, the selected location's tick.
    void tappingARowExpandsOrPicksAndMarksItsEnd()
    {
        LocationsPanelViewModel &panel = startPanel();
        waitForRows(panel);
        const LocationListModel &model = *panel.locations();
        // Folds icon and highlight into one string so that a single comparison checks both. The
        // model is captured by reference, so each call reads the row as it is now.
        const auto mark = [&model](qint64 id) {
            return roleOf(model, id, LocationListModel::TrailingIconRole).toString() + QLatin1Char(' ')
                   + (roleOf(model, id, LocationListModel::TrailingMarkedRole).toBool() ? "marked" : "plain");
        };
        QCOMPARE(mark(3), QStringLiteral("chevron_right plain"));
        QCOMPARE(mark(2), QStringLiteral("chevron_right plain"));

        // Opening and closing the row must not connect, hence the check that no calls were
        // recorded.
        panel.activateRow(rowOf(model, 3)); // Canada, five nodes
        QVERIFY(roleOf(model, 3, LocationListModel::ExpandedRole).toBool());
        QCOMPARE(mark(3), QStringLiteral("keyboard_arrow_down plain"));
        QVERIFY(m_connection->calls.isEmpty());
        panel.activateRow(rowOf(model, 3));
        QVERIFY(!roleOf(model, 3, LocationListModel::ExpandedRole).toBool());
        QCOMPARE(mark(3), QStringLiteral("chevron_right plain"));

        panel.activateRow(rowOf(model, 2)); // Belgium, one node
        QTRY_COMPARE(m_connection->calls, QStringList{QStringLiteral("connect 10.1.2.1 210")});
        // The tick appears only on the selected location; Austria keeps its plain chevron.
        QTRY_COMPARE(mark(2), QStringLiteral("check marked"));
        QCOMPARE(mark(1), QStringLiteral("chevron_right plain"));

        // The positions just before the first row and just after the last one are ignored, so the
        // single connect from Belgium remains the only call.
        panel.activateRow(-1);
        panel.activateRow(model.count());
        QCOMPARE(m_connection->calls.size(), 1);
    }

    // The current choice is node index 2 of Canada, which is Vancouver with id 33 and so 330 in
    // the recorded call. Only the disconnected state should lead to another connect.
    void pickingTheCurrentChoice_data()
    {
        QTest::addColumn<vpn::VpnStatus>("status");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("connected: nothing happens") << vpn::VpnStatus::connected << QStringList{};
        QTest::newRow("connecting: nothing happens") << vpn::VpnStatus::connecting << QStringList{};
        QTest::newRow("disconnected: connects")
            << vpn::VpnStatus::disconnected << QStringList{QStringLiteral("connect 10.1.3.3 330")};
    }

    void pickingTheCurrentChoice()
    {
        QFETCH(vpn::VpnStatus, status);
        QFETCH(QStringList, calls);
        LocationsPanelViewModel &panel = startPanel();
        waitForRows(panel);
        const int canada = rowOf(*panel.locations(), 3);
        panel.toggleExpanded(canada);
        QVERIFY(roleOf(*panel.locations(), 3, LocationListModel::ExpandedRole).toBool());
        // The first argument is a row, the second a node position. The first pick makes Vancouver
        // the current choice and connects once, whatever status the data row tests.
        panel.pickNode(canada, 2);
        QTRY_COMPARE(m_connection->calls.size(), 1);
        QCOMPARE(home().state().selectedSubServerIndex, 2);
        // Reads the flag from the node maps the model exposes for the open row. No search is
        // active, so list positions equal the positions in the catalogue.
        const auto nodeSelected = [&panel](int position) {
            const QVariantList nodes = roleOf(*panel.locations(), 3, LocationListModel::NodesRole).toList();
            return nodes.at(position).toMap().value(QStringLiteral("selected")).toBool();
        };
        QTRY_VERIFY(nodeSelected(2));
        QVERIFY(!nodeSelected(1));

        // The first pick's connect is dropped here and the status changed only afterwards, so the
        // comparison below sees the second pick alone.
        m_connection->calls.clear();
        m_connection->status = status;
        // Takes the location id, not a row. Awaiting it matters for the rows that expect no calls:
        // QTRY_COMPARE passes at once on an empty list, before a late connect could show up.
        await(panel.pickLocation(3, 2));
        QTRY_COMPARE(m_connection->calls, calls);
    }

    void pickingAnotherLocationWhileConnectedReconnects()
    {
        LocationsPanelViewModel &panel = startPanel();
        waitForRows(panel);
        m_connection->status = vpn::VpnStatus::connected;
        // The argument to rowOf() is id 7, the dedicated location. The old connection has to be
        // dropped before the new one is made, and comparing the whole list checks that order as
        // well.
        panel.pickRow(rowOf(*panel.locations(), 7));
        QTRY_COMPARE(m_connection->calls,
                     (QStringList{QStringLiteral("disconnectForMove"), QStringLiteral("connect 10.7.1.1 710")}));
        QVERIFY(home().state().selectedIsDedicatedServer);
    }

    void fastestAgainWhileConnectedDoesNothing()
    {
        LocationsPanelViewModel &panel = startPanel();
        waitForRows(panel);
        // With the preferences wiped, fastest is the initial choice, so the picks below repeat the
        // current choice.
        QVERIFY(panel.fastestSelected());
        m_connection->status = vpn::VpnStatus::connected;
        await(panel.pickFastestLocation());
        QVERIFY(m_connection->calls.isEmpty());

        m_connection->status = vpn::VpnStatus::disconnected;
        await(panel.pickFastestLocation());
        QTRY_COMPARE(m_connection->calls.size(), 1);
        // No answers are scripted, so the test does not fix which server is chosen. It only
        // requires that one is selected and that this same one enters recents.
        QVERIFY(home().state().selectedServer().has_value());
        QTRY_COMPARE(panel.personalLists().recents(), QList<qint64>{home().state().selectedServer()->id});
    }

    void noVpnStateStartsNothing()
    {
        // An empty status means the VPN state is not known. The pick must still be stored as the
        // selection, but nothing may be connected.
        m_connection->status.reset();
        LocationsPanelViewModel &panel = startPanel();
        waitForRows(panel);
        panel.pickRow(rowOf(*panel.locations(), 1));
        QTRY_COMPARE(home().state().selectedServerIndex, 0);
        // There is no event to poll for when nothing should happen, so a short wait gives an
        // unwanted connect the time to appear.
        QTest::qWait(50);
        QVERIFY(m_connection->calls.isEmpty());
    }

    void favouritesAndRecentsFillTheirTabs()
    {
        LocationsPanelViewModel &panel = startPanel();
        waitForRows(panel);
        panel.toggleFavourite(rowOf(*panel.locations(), 7));
        QTRY_VERIFY(roleOf(*panel.locations(), 7, LocationListModel::FavouriteRole).toBool());
        // Waiting for each connect keeps the two picks in order, so recents end up as 2, then 1.
        panel.pickRow(rowOf(*panel.locations(), 1));
        QTRY_COMPARE(m_connection->calls.size(), 1);
        panel.pickRow(rowOf(*panel.locations(), 2));
        QTRY_COMPARE(m_connection->calls.size(), 2);

        panel.setTabIndex(static_cast<int>(locations::panel::Tab::Favorites));
        QCOMPARE(panel.locations()->count(), 1);
        panel.setTabIndex(static_cast<int>(locations::panel::Tab::Recent));
        // With sorting by name on, Austria would come first and hide the recents order.
        // toggleSort() below turns it on again, which puts location 1 before 2.
        panel.setSortByName(false);
        QCOMPARE(panel.locations()->rows().at(0).locationId, 2); // most recent first
        QCOMPARE(panel.locations()->rows().at(1).locationId, 1);
        panel.toggleSort();
        QCOMPARE(panel.locations()->rows().at(0).locationId, 1);
    }

    void failedRefreshWithAListKeepsItAndShowsANotice()
    {
        LocationsPanelViewModel &panel = startPanel();
        waitForRows(panel);
        // Pinned only after the rows have arrived, so the first load succeeds and just the refresh
        // fails.
        m_fixture->backend->server().pin("GET", "/api/servers", CannedResponse::json(500, R"({"message":"down"})"));
        QSignalSpy refreshing(&panel, &LocationsPanelViewModel::refreshingChanged);
        await(panel.refreshLocations());
        // One signal when refreshing begins and one when it ends; the end must be signalled after
        // a failure too.
        QCOMPARE(refreshing.size(), 2);
        QVERIFY(!panel.isRefreshing());
        QCOMPARE(m_notices,
                 QStringList{QStringLiteral("Could not reach the server. Check your connection and try again.")});
        // With a list at hand the failure goes to a notice and leaves no error in the home state,
        // so the rows stay. The notice has a fixed wording and not the server's own text, down.
        QVERIFY(!home().state().error);
        QCOMPARE(panel.listArea(), Area::Rows);
        QCOMPARE(panel.locations()->count(), 4);
    }

    void failedFirstLoadShowsTheErrorViewAndRetryRecovers()
    {
        // Must come before startPanel(), which starts the first load.
        m_fixture->backend->server().pin("GET", "/api/servers", CannedResponse::json(500, R"({"message":"down"})"));
        LocationsPanelViewModel &panel = startPanel();
        QTRY_COMPARE_WITH_TIMEOUT(panel.listArea(), Area::Error, 5000);
        QCOMPARE(panel.errorTitle(), QStringLiteral("Failed to load locations"));
        QCOMPARE(panel.errorMessage(),
                 QStringLiteral("Could not reach the server. Check your connection and try again."));
        QVERIFY(!panel.errorUpdateRequired());
        // With nothing loaded the error view carries the message, so no notice is shown besides
        // it.
        QVERIFY(m_notices.isEmpty());

        // Removing the pin brings back the catalogue bodies that startPanel() set, so the retry
        // finds a normal list.
        m_fixture->backend->server().unpin("GET", "/api/servers");
        await(panel.retryLoad());
        QCOMPARE(panel.listArea(), Area::Rows);
        QVERIFY(!panel.isRefreshing());
    }

    void refusedVersionSaysUpdateRequired()
    {
        // Status 426 with this error code has to reach the panel as an update request instead of
        // the general failure title.
        m_fixture->backend->server().pin("GET", "/api/servers",
                                         CannedResponse::json(426, R"({"error":"version_not_supported"})"));
        LocationsPanelViewModel &panel = startPanel();
        QTRY_COMPARE_WITH_TIMEOUT(panel.listArea(), Area::Error, 5000);
        QCOMPARE(panel.errorTitle(), QStringLiteral("Update Required"));
        QVERIFY(panel.errorUpdateRequired());
    }

    void contactPageFallsBackToTheDefaultMode()
    {
        // There is no waitForRows() here, because opening the contact page does not depend on the
        // catalogue. The launch callback refuses external, so both attempts are recorded in that
        // order.
        LocationsPanelViewModel &panel = startPanel(false);
        await(panel.launchContactPage());
        QCOMPARE(m_launches, (QStringList{QStringLiteral("external https://zembrel.test/contact"),
                                          QStringLiteral("default https://zembrel.test/contact")}));
    }
};

// Supplies main() with an application object, whose event loop the awaits and QTRY macros need.
// The moc include after it is required because the Q_OBJECT class is defined in a source file and
// not in a header.
QTEST_MAIN(LocationsPanelTest)
#include "tst_locations_panel.moc"
