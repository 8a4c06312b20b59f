/*
 * Checks the panel's rules as plain functions, with catalogues built in memory and no view model,
 * network or stored settings. Most rules have a table of named cases in a _data() function, and
 * the test of the same name runs once for each row, fetching the columns by name and comparing one
 * result. Locations are mostly compared by their ids, which covers both content and order. The
 * cases sit on the borders of the rules, such as the last value of a range or an id that is in
 * both lists.
 */
#include "app/locations/locations_panel_rules.h"

#include <QTest>

using namespace std::chrono_literals;
using namespace locations::panel;
using servers::HomeState;
using servers::Server;
using servers::SubServer;

// Test columns travel through Qt's meta-type system, so the types used in addColumn() and QFETCH
// are declared here. The macro belongs at global scope and ahead of the first use of the type.
Q_DECLARE_METATYPE(locations::panel::Tab)
Q_DECLARE_METATYPE(locations::panel::ListArea)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Makes a node with a single active machine. Without a host it gets one from its id, so node 91
// becomes n91.example.test and different ids never share a host. An empty host counts as none
// given; for a node without any host, clear its machines afterwards, as the probe host test does.
SubServer node(qint64 id, const QString &name, const QString &host = {})
{
    SubServer result;
    result.id = id;
    result.name = name;
    servers::VpsServer machine;
    machine.id = id * 10;
    machine.domain = host.isEmpty() ? QStringLiteral("n%1.example.test").arg(id) : host;
    machine.status = true;
    result.vpsGroup.vpsServers = {machine};
    return result;
}

// Without nodes a location gets one default node, with id times 100 and the name followed by 1:
// Germany, id 1, has node 100 called Germany 1. An empty list therefore cannot be used to build a
// location that has no nodes.
Server location(qint64 id, const QString &name, QList<SubServer> nodes = {})
{
    Server result;
    result.id = id;
    result.name = name;
    result.subServers = nodes.isEmpty() ? QList<SubServer>{node(id * 100, name + QStringLiteral(" 1"))} : nodes;
    return result;
}

// Keeps the order of the list, so comparing ids also checks sorting.
QList<qint64> idsOf(const QList<Server> &locations)
{
    QList<qint64> ids;
    for (const Server &l : locations) {
        ids.append(l.id);
    }
    return ids;
}

// The same for the result of visibleList(), where each entry wraps its location.
QList<qint64> idsOf(const QList<locations::panel::VisibleLocation> &locations)
{
    QList<qint64> ids;
    for (const VisibleLocation &l : locations) {
        ids.append(l.location.id);
    }
    return ids;
}

// The positions matter to rowBelongsToAList(): the shared list is 1, 2, 3 and the dedicated one 7,
// 3, so location 3 has index 2 in the first and index 1 in the second.
HomeState catalogue()
{
    HomeState state;
    state.isLoading = false;
    state.servers = {location(1, QStringLiteral("Germany")), location(2, QStringLiteral("austria")),
                     location(3, QStringLiteral("Brazil"))};
    // 3 is in both lists; 7 only in the dedicated one.
    state.dedicatedServers = {location(7, QStringLiteral("My IP")), location(3, QStringLiteral("Brazil"))};
    return state;
}

} // namespace

// Keeps no members and needs no init(), so tests can be added, removed or run alone without
// affecting the others.
class LocationsPanelRulesTest final : public QObject {
    Q_OBJECT

private slots:
    void tabsListTheirLocations_data()
    {
        QTest::addColumn<locations::panel::Tab>("tab");
        QTest::addColumn<QList<qint64>>("recents");
        QTest::addColumn<QList<qint64>>("favourites");
        QTest::addColumn<QList<qint64>>("expected");

        // Location 3 appears once, at its shared position, and only 7 is added from the dedicated
        // list.
        QTest::newRow("all: shared, then dedicated not yet listed")
            << Tab::AllLocations << QList<qint64>{} << QList<qint64>{} << QList<qint64>{1, 2, 3, 7};
        // Id 99 is in neither list, as happens when a stored location leaves the catalogue; it is
        // dropped and the others keep their order.
        QTest::newRow("recent: in recents order, unknown ids skipped")
            << Tab::Recent << QList<qint64>{7, 99, 2} << QList<qint64>{} << QList<qint64>{7, 2};
        // Here 3 is kept although it is also shared, and the list's own order 7, 3 stays.
        QTest::newRow("dedicated: the dedicated list as it is")
            << Tab::DedicatedIp << QList<qint64>{} << QList<qint64>{} << QList<qint64>{7, 3};
        // The favourites 7, 1, 42 act as a filter on the union 1, 2, 3, 7. This leaves 1, 7, and
        // 42 vanishes because no location has it.
        QTest::newRow("favorites: union order, not favourites order")
            << Tab::Favorites << QList<qint64>{} << QList<qint64>{7, 1, 42} << QList<qint64>{1, 7};
    }

    void tabsListTheirLocations()
    {
        QFETCH(locations::panel::Tab, tab);
        QFETCH(QList<qint64>, recents);
        QFETCH(QList<qint64>, favourites);
        QFETCH(QList<qint64>, expected);
        QCOMPARE(idsOf(locations::panel::tabLocations(tab, catalogue(), recents, favourites)), expected);
    }

    void searchAndSort_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("sort");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::addColumn<QList<qint64>>("expandedBySearch");
        QTest::addColumn<int>("nodesShownOfLocation9");

        // Capitals sort before small letters: Brazil, Germany, Many Nodes, then austria. A
        // comparison that ignores case would put 2 first.
        QTest::newRow("no search, sorted case-sensitively")
            << QString() << true << QList<qint64>{3, 1, 9, 2} << QList<qint64>{} << 5;
        QTest::newRow("no search, unsorted keeps order")
            << QString() << false << QList<qint64>{1, 2, 3, 9} << QList<qint64>{} << 5;
        // Once trimmed, the search is empty and so filters nothing.
        QTest::newRow("blank search is no search")
            << QStringLiteral("   ") << false << QList<qint64>{1, 2, 3, 9} << QList<qint64>{} << 5;
        // Matching ignores case, as nodes finds Many Nodes. A match on the location's own name
        // shows all five nodes and does not ask for the row to be opened.
        QTest::newRow("name match keeps every node")
            << QStringLiteral("nodes") << false << QList<qint64>{9} << QList<qint64>{} << 5;
        // Only Berlin City contains ber. The location is listed in expandedBySearch even for this
        // one node; the minimum of four nodes is not applied at this level, whereas the panel's
        // own test expects it on the row.
        QTest::newRow("node match keeps only matching nodes")
            << QStringLiteral("ber") << false << QList<qint64>{9} << QList<qint64>{9} << 1;
        // City A, City B, City C and Berlin City match, Paris does not. Untrimmed, the text would
        // match none of them, as no name has a space after City.
        QTest::newRow("search is trimmed")
            << QStringLiteral(" city ") << false << QList<qint64>{9} << QList<qint64>{9} << 4;
        QTest::newRow("nothing matches") << QStringLiteral("zzz") << true << QList<qint64>{} << QList<qint64>{} << 0;
    }

    void searchAndSort()
    {
        QFETCH(QString, search);
        QFETCH(bool, sort);
        QFETCH(QList<qint64>, expected);
        QFETCH(QList<qint64>, expandedBySearch);
        QFETCH(int, nodesShownOfLocation9);

        // The names are out of alphabetical order and one starts with a small letter, so sorted
        // and unsorted results differ. Location 9 is the only one with nodes of its own; the
        // others get the default node.
        const QList<Server> locations{
            location(1, QStringLiteral("Germany")), location(2, QStringLiteral("austria")),
            location(3, QStringLiteral("Brazil")),
            location(9, QStringLiteral("Many Nodes"),
                     {node(91, QStringLiteral("City A")), node(92, QStringLiteral("City B")),
                      node(93, QStringLiteral("City C")), node(94, QStringLiteral("Berlin City")),
                      node(95, QStringLiteral("Paris"))})};
        const VisibleList visible = visibleList(locations, search, sort);
        QCOMPARE(idsOf(visible.locations), expected);
        QCOMPARE(visible.expandedBySearch, expandedBySearch);
        // Stays 0 when the search removed location 9, which is the count the last row expects.
        int shown = 0;
        for (const VisibleLocation &v : visible.locations) {
            if (v.location.id == 9) {
                shown = static_cast<int>(v.shownNodes.size());
            }
        }
        QCOMPARE(shown, nodesShownOfLocation9);
    }

    // Searching b leaves the nodes b and ab, at positions 1 and 2 of the full list; counted within
    // the matches they would be 0 and 1. nodes() turns the positions back into nodes, so its first
    // one has id 2. The location is named X so that its name cannot match and keep all the nodes.
    void nodeMatchKeepsPositionsInTheFullList()
    {
        const QList<Server> locations{
            location(9, QStringLiteral("X"),
                     {node(1, QStringLiteral("a")), node(2, QStringLiteral("b")), node(3, QStringLiteral("ab"))})};
        const VisibleList visible = visibleList(locations, QStringLiteral("b"), false);
        QCOMPARE(visible.locations.constFirst().shownNodes, (QList<int>{1, 2}));
        QCOMPARE(visible.locations.constFirst().nodes().constFirst().id, 2);
    }

    void probeHostsAreDistinctAndNonEmpty()
    {
        SubServer noMachine = node(5, QStringLiteral("empty"));
        // Without a machine the node has no host, and it must not put an empty string into the
        // list of hosts.
        noMachine.vpsGroup.vpsServers.clear();
        const QList<Server> locations{
            location(1, QStringLiteral("A"), {node(1, QStringLiteral("a"), QStringLiteral("h1")), noMachine}),
            location(2, QStringLiteral("B"),
                     {node(2, QStringLiteral("b"), QStringLiteral("h2")),
                      node(3, QStringLiteral("c"), QStringLiteral("h1"))})};
        // The empty search shows all nodes. h1 is used by both locations but listed once, at the
        // place where it first occurs.
        QCOMPARE(locations::panel::probeHostsOf(locations::panel::visibleList(locations, {}, false).locations),
                 (QStringList{QStringLiteral("h1"), QStringLiteral("h2")}));
    }

    // Only the nodes given by position count. With all three, the best of 40 and 300 is 40; with
    // the fast node left out it is 300. A host without a value, or one missing from the table,
    // adds nothing, so the last two cases have no latency at all.
    void locationLatencyIsTheBestShownNode()
    {
        const Server many = location(1, QStringLiteral("A"),
                                     {node(1, QStringLiteral("fast"), QStringLiteral("h1")),
                                      node(2, QStringLiteral("slow"), QStringLiteral("h2")),
                                      node(3, QStringLiteral("dead"), QStringLiteral("h3"))});
        // h3 is in the table with an empty value, which is how a host that was measured but did
        // not answer is stored.
        const LatencyTable table{{QStringLiteral("h1"), 40}, {QStringLiteral("h2"), 300}, {QStringLiteral("h3"), {}}};
        QCOMPARE(locations::panel::latencyOf({many, {0, 1, 2}}, table), std::optional<int>(40));
        QCOMPARE(locations::panel::latencyOf({many, {1, 2}}, table), std::optional<int>(300));
        QCOMPARE(locations::panel::latencyOf({many, {2}}, table), std::optional<int>());
        QCOMPARE(locations::panel::latencyOf({many, {0}}, {}), std::optional<int>());
    }

    // Parts of a millisecond round up, so a very fast host shows 1 and never 0: 40,000 ns is 0.04
    // ms and gives 1, while 1,000,001 ns gives 2. Zero and negative times are no measurement. The
    // upper limit of 10 s is inclusive, and one nanosecond more gives no value.
    void roundTripBecomesWholeMilliseconds_data()
    {
        QTest::addColumn<qint64>("nanoseconds");
        // An empty optional stands for no usable latency, which keeps it apart from any real
        // number.
        QTest::addColumn<std::optional<int>>("expected");
        QTest::newRow("sub-millisecond rounds up to 1") << qint64(40'000) << std::optional<int>(1);
        QTest::newRow("just above a millisecond") << qint64(1'000'001) << std::optional<int>(2);
        QTest::newRow("exact") << qint64(250'000'000) << std::optional<int>(250);
        QTest::newRow("zero") << qint64(0) << std::optional<int>();
        QTest::newRow("negative") << qint64(-5) << std::optional<int>();
        QTest::newRow("10 s is still a value") << qint64(10'000'000'000) << std::optional<int>(10000);
        QTest::newRow("above 10 s") << qint64(10'000'000'001) << std::optional<int>();
    }

    void roundTripBecomesWholeMilliseconds()
    {
        QFETCH(qint64, nanoseconds);
        QFETCH(std::optional<int>, expected);
        QCOMPARE(locations::panel::latencyFromRoundTrip(std::chrono::nanoseconds(nanoseconds)), expected);
    }

    // Each limit is tested on both sides: teal runs up to and including 180, orange from 181 to
    // 280, red from 281. An unknown latency is teal as well, the colour the panel's bars return to
    // when a host stops answering.
    void latencyColourThresholds_data()
    {
        QTest::addColumn<std::optional<int>>("latency");
        QTest::addColumn<QColor>("colour");
        const QColor teal(0x41, 0xA4, 0x9A);
        const QColor orange(0xFF, 0x98, 0x00);
        const QColor red(0xF0, 0x37, 0x38);
        QTest::newRow("unknown") << std::optional<int>() << teal;
        QTest::newRow("1 ms") << std::optional<int>(1) << teal;
        QTest::newRow("180 ms") << std::optional<int>(180) << teal;
        QTest::newRow("181 ms") << std::optional<int>(181) << orange;
        QTest::newRow("250 ms") << std::optional<int>(250) << orange;
        QTest::newRow("280 ms") << std::optional<int>(280) << orange;
        QTest::newRow("281 ms") << std::optional<int>(281) << red;
        QTest::newRow("9000 ms") << std::optional<int>(9000) << red;
    }

    void latencyColourThresholds()
    {
        QFETCH(std::optional<int>, latency);
        QFETCH(QColor, colour);
        // Goes through the grade to the colour, so a wrong limit and a wrong colour both fail
        // here.
        QCOMPARE(locations::panel::latencyColour(locations::panel::latencyGrade(latency)), colour);
    }

    // The index is the position in the list the row belongs to, not the position on the tab:
    // location 2 is at 1 in the shared list, and 7 is at 0 in the dedicated one.
    void rowBelongsToAList_data()
    {
        QTest::addColumn<locations::panel::Tab>("tab");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<bool>("dedicated");
        QTest::addColumn<int>("index");
        QTest::newRow("shared only") << Tab::AllLocations << qint64(2) << false << 1;
        // Outside the dedicated tab the shared list is consulted first, so 3 is found there at
        // index 2. The last row has the same id on the dedicated tab and expects index 1 of the
        // dedicated list.
        QTest::newRow("in both lists counts as shared") << Tab::Favorites << qint64(3) << false << 2;
        QTest::newRow("dedicated only") << Tab::Recent << qint64(7) << true << 0;
        QTest::newRow("dedicated tab always dedicated") << Tab::DedicatedIp << qint64(3) << true << 1;
    }

    void rowBelongsToAList()
    {
        QFETCH(locations::panel::Tab, tab);
        QFETCH(qint64, id);
        QFETCH(bool, dedicated);
        QFETCH(int, index);
        QCOMPARE(locations::panel::rowListOf(tab, id, catalogue()),
                 (std::optional<locations::panel::RowList>(RowList{dedicated, index})));
        // An id in neither list has no row list. This runs with each data row and so covers all
        // four tabs.
        QVERIFY(!locations::panel::rowListOf(tab, 12345, catalogue()));
    }

    // What is already loaded outranks loading and errors: placeholders or the error view appear
    // only while there are no servers. After that an empty result decides, with the info view for
    // the dedicated tab and NoLocations for the other empty case.
    void listAreaRules_data()
    {
        QTest::addColumn<bool>("hasState");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("hasServers");
        QTest::addColumn<bool>("hasError");
        QTest::addColumn<locations::panel::Tab>("tab");
        QTest::addColumn<bool>("visibleEmpty");
        QTest::addColumn<locations::panel::ListArea>("expected");

        QTest::newRow("no state") << false << false << false << false << Tab::AllLocations << true
                                  << ListArea::Placeholders;
        QTest::newRow("first load") << true << true << false << false << Tab::AllLocations << true
                                    << ListArea::Placeholders;
        QTest::newRow("reload keeps rows")
            << true << true << true << false << Tab::AllLocations << false << ListArea::Rows;
        QTest::newRow("error, nothing loaded")
            << true << false << false << true << Tab::AllLocations << true << ListArea::Error;
        QTest::newRow("error with a list keeps rows")
            << true << false << true << true << Tab::AllLocations << false << ListArea::Rows;
        QTest::newRow("empty dedicated tab")
            << true << false << true << false << Tab::DedicatedIp << true << ListArea::DedicatedInfo;
        QTest::newRow("search finds nothing")
            << true << false << true << false << Tab::Favorites << true << ListArea::NoLocations;
    }

    void listAreaRules()
    {
        QFETCH(bool, hasState);
        QFETCH(bool, loading);
        QFETCH(bool, hasServers);
        QFETCH(bool, hasError);
        QFETCH(locations::panel::Tab, tab);
        QFETCH(bool, visibleEmpty);
        QFETCH(locations::panel::ListArea, expected);

        // Left empty for the row without a state, where the flags for loading, servers and error
        // are not used.
        std::optional<HomeState> state;
        if (hasState) {
            state.emplace();
            state->isLoading = loading;
            if (hasServers) {
                state->servers = {location(1, QStringLiteral("A"))};
            }
            // The rows differ in whether an error is present, not in its text.
            if (hasError) {
                state->error = QStringLiteral("Could not load locations. Please try again.");
            }
        }
        // Whether the visible list is empty is passed in by the caller, not worked out from the
        // state, so a row can combine a loaded catalogue with a search that finds nothing.
        QCOMPARE(locations::panel::listArea(state, tab, visibleEmpty), expected);
    }

    // Three inputs have no usable text but differ in the result: a missing error gives the general
    // sentence, while an empty text and one that holds only a marker give the advice to check the
    // connection.
    void errorViewWording_data()
    {
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");

        const QString failed = QStringLiteral("Failed to load locations");
        const QString update = QStringLiteral("Update Required");
        QTest::newRow("no error text") << std::optional<QString>() << failed
                                       << QStringLiteral("Could not load locations.");
        QTest::newRow("plain") << std::optional<QString>(QStringLiteral("Could not reach the server.")) << failed
                               << QStringLiteral("Could not reach the server.");
        // Each marker goes together with the spaces after it, including the one in the middle of
        // the text, so the remaining parts join with a single space.
        QTest::newRow("markers removed") << std::optional<QString>(
            QStringLiteral("Exception: Failed to load Server list: Exception:   Network error"))
                                         << failed << QStringLiteral("Failed to load Server list: Network error");
        QTest::newRow("only a marker") << std::optional<QString>(QStringLiteral("Exception:  ")) << failed
                                       << QStringLiteral("Check your connection and try again.");
        QTest::newRow("empty text") << std::optional<QString>(QString()) << failed
                                    << QStringLiteral("Check your connection and try again.");
        // The wording is recognised whatever its capitals, yet the message keeps them as they
        // came. The rows after this one do the same for requests to update, the last with a marker
        // removed first.
        QTest::newRow("version") << std::optional<QString>(QStringLiteral("This app Version is no longer supported"))
                                 << update << QStringLiteral("This app Version is no longer supported");
        QTest::newRow("update the app") << std::optional<QString>(QStringLiteral("Please Update The App.")) << update
                                        << QStringLiteral("Please Update The App.");
        QTest::newRow("update to the latest")
            << std::optional<QString>(QStringLiteral("Exception: update to the latest release")) << update
            << QStringLiteral("update to the latest release");
    }

    void errorViewWording()
    {
        QFETCH(std::optional<QString>, error);
        QFETCH(QString, title);
        QFETCH(QString, message);
        const ErrorView view = errorView(error);
        QCOMPARE(view.title, title);
        QCOMPARE(view.message, message);
        // The expected flag is taken from the title, so the two can never disagree in any row.
        QCOMPARE(view.updateRequired, title == QLatin1String("Update Required"));
    }

    // Comparing the whole list checks number and order too, so a title added, removed or moved
    // fails here.
    void tabTitlesInOrder()
    {
        QCOMPARE(locations::panel::tabTitles(),
                 (QStringList{QStringLiteral("All Locations"), QStringLiteral("Recent"), QStringLiteral("Dedicated IP"),
                              QStringLiteral("Favorites")}));
    }
};

// A core application is enough, because the rules open no window and QColor works as a plain value
// without a GUI application. As the class with Q_OBJECT is in this source file, its moc output is
// included at the end.
QTEST_GUILESS_MAIN(LocationsPanelRulesTest)
#include "tst_locations_panel_rules.moc"
