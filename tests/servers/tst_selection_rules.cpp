/*
 * Checks the rules that choose a node and order the machines to try, on catalogues built in memory
 * without any network. pickFastest() chooses a node by score; nextFastest() moves on from it when
 * asked again, and keepMachineInUse() may replace it with an equally good node that holds the
 * current machine. connectionCandidates() and findNodeForMachine() run on failoverCatalogue(),
 * whose entries each trigger a particular rule. Positions are zero-based pairs of location and
 * node index, so {1, 1} there is node 22 of location 2.
 */
#include "app/servers/connection_candidates.h"
#include "app/servers/fastest_pick.h"
#include "app/servers/machine_lookup.h"

#include "catalogue_builders.h"

#include <QTest>

using namespace servers;
using testcatalogue::idsOf;
using testcatalogue::location;
using testcatalogue::machine;
using testcatalogue::node;

namespace {

// Two shared locations of type "shared" and one of type "premium"; two dedicated locations.
HomeState failoverCatalogue()
{
    HomeState state;
    // Location 1 has machine 112 in two nodes, an inactive machine with the highest score, and a
    // node that is down. Location 2 starts with a node that is down, 3 has another type and 4 is
    // down itself. The first node of 5 holds just id 0, and the first node of 6 just an inactive
    // machine. The expected orders in connectionCandidates_data() depend on these details, so a
    // change here has to be traced through those rows.
    state.servers = {
        location(1,
                 {node(11, {machine(111, "secondary", 90), machine(112, "primary", 20), machine(113, "inactive", 99)}),
                  node(12, {machine(121, "primary", 50), machine(112, "primary", 20)}),
                  node(13, {machine(131, "primary", 70)}, false)}),
        location(2, {node(21, {machine(211, "primary", 10)}, false), node(22, {machine(221, "primary", 40)}),
                     node(23, {machine(231, "primary", 99)})}),
        location(3, {node(31, {machine(311, "primary", 60)})}, true, "premium"),
        location(4, {node(41, {machine(411, "primary", 60)})}, false),
        location(5, {node(51, {machine(0, "primary", 60)}), node(52, {machine(521, "primary", 1)})}),
        location(6, {node(61, {machine(611, "inactive", 80)}), node(62, {machine(621, "primary", 1)})}),
    };
    // Starting from location 7, only 8 qualifies as an alternative: 9 has another type and 10 is
    // down.
    state.dedicatedServers = {
        location(7, {node(71, {machine(711, "primary", 5)})}, true, "dedicated"),
        location(8, {node(81, {machine(811, "primary", 5)})}, true, "dedicated"),
        location(9, {node(91, {machine(911, "primary", 5)})}, true, "shared"),
        location(10, {node(101, {machine(1011, "primary", 5)})}, false, "dedicated"),
    };
    return state;
}

} // namespace

class SelectionRulesTest final : public QObject {
    Q_OBJECT

private slots:
    void pickFastest_data()
    {
        QTest::addColumn<QList<Server>>("servers");
        QTest::addColumn<std::optional<ScoredNode>>("expected");
        QTest::newRow("highest score") << QList<Server>{location(1, {node(11, {machine(1, "primary", 30)})}),
                                                        location(2, {node(21, {machine(2, "primary", 10)}),
                                                                     node(22, {machine(3, "primary", 80)})})}
                                       << std::optional(ScoredNode{80, {1, 1}});
        // Score 70 occurs at {0, 1} and at {1, 0}. The earlier one wins, so a later node has to be
        // strictly better to replace it.
        QTest::newRow("equal top scores: the earlier node")
            << QList<Server>{location(1,
                                      {node(11, {machine(1, "primary", 10)}), node(12, {machine(2, "primary", 70)})}),
                             location(2, {node(21, {machine(3, "primary", 70)})})}
            << std::optional(ScoredNode{70, {0, 1}});
        QTest::newRow("a node that is down is never picked while another is up")
            << QList<Server>{location(1, {node(11, {machine(1, "primary", 99)}, false)}),
                             location(2, {node(21, {machine(2, "primary", 1)})})}
            << std::optional(ScoredNode{1, {1, 0}});
        // The result carries score 0 rather than the 10 or 90 of the machines, and the higher
        // score of the second node does not count.
        QTest::newRow("all nodes down: the first node, score 0")
            << QList<Server>{location(1, {node(11, {machine(1, "primary", 10)}, false)}),
                             location(2, {node(21, {machine(2, "primary", 90)}, false)})}
            << std::optional(ScoredNode{0, {0, 0}});
        QTest::newRow("no nodes") << QList<Server>{} << std::optional<ScoredNode>();
    }

    void pickFastest()
    {
        QFETCH(QList<Server>, servers);
        QFETCH(std::optional<ScoredNode>, expected);
        // The qualification is needed because the plain name would find this test method. The
        // local variable servers does not get in the way, since the lookup of a name before ::
        // ignores variables.
        QVERIFY(servers::pickFastest(servers) == expected);
    }

    void selectFastestRotates_data()
    {
        QTest::addColumn<bool>("fastestSelected");
        QTest::addColumn<NodePosition>("current");
        QTest::addColumn<NodePosition>("expected");
        // In the list used by selectFastestRotates() the scores are 10 and 50 in the first
        // location, 20 and 90 in the second. The fastest is therefore {1, 1} and the next best {0,
        // 1}.
        QTest::newRow("chosen by hand: the fastest") << false << NodePosition{0, 0} << NodePosition{1, 1};
        QTest::newRow("already the fastest: the next best") << true << NodePosition{1, 1} << NodePosition{0, 1};
        // The flag alone is not enough to move on: the current node must also still be the fastest
        // one.
        QTest::newRow("fastest elsewhere: the fastest") << true << NodePosition{0, 0} << NodePosition{1, 1};
    }

    void selectFastestRotates()
    {
        QFETCH(bool, fastestSelected);
        QFETCH(NodePosition, current);
        QFETCH(NodePosition, expected);
        const QList<Server> list{
            location(1, {node(11, {machine(1, "primary", 10)}), node(12, {machine(2, "primary", 50)})}),
            location(2, {node(21, {machine(3, "primary", 20)}), node(22, {machine(4, "primary", 90)})}),
        };
        QCOMPARE(nextFastest(list, fastestSelected, current), std::optional(expected));
    }

    // Asking twice in a row lands on two different nodes; with a single node it stays there.
    void selectFastestTwice()
    {
        // Both machines are built with the same defaults, so neither node is ahead by score. The
        // second call has to move because it is given the first result as the current position.
        const QList<Server> two{location(1, {node(11, {machine(1)}), node(12, {machine(2)})})};
        const std::optional<NodePosition> first = nextFastest(two, false, NodePosition{0, 0});
        QVERIFY(first);
        const std::optional<NodePosition> second = nextFastest(two, true, *first);
        QVERIFY(second && *second != *first);

        const QList<Server> one{location(1, {node(11, {machine(1)})})};
        QCOMPARE(nextFastest(one, true, NodePosition{0, 0}), std::optional(NodePosition{0, 0}));
        // An empty list gives no position, even though a current one is passed in.
        QVERIFY(!nextFastest({}, true, NodePosition{0, 0}));
    }

    void stickiness_data()
    {
        QTest::addColumn<std::optional<VpsServer>>("inUse");
        QTest::addColumn<NodePosition>("expected");
        // Node (0,0) and (1,0) both score 70 and both hold machine 5; (1,1) holds 5 at score 30;
        // (2,0) holds 5 but is down.
        QTest::newRow("the later node with an equal score keeps the selection")
            << std::optional(machine(5)) << NodePosition{1, 0};
        QTest::newRow("a machine only in a weaker node moves to the fastest")
            << std::optional(machine(6)) << NodePosition{0, 0};
        QTest::newRow("a machine in a node that is down does not keep it")
            << std::optional(machine(7)) << NodePosition{0, 0};
        // Id 0 does occur in {0, 0}, {1, 0} and {1, 1}. If it counted as a match, the answer would
        // move to {1, 0}, as it does for machine 5.
        QTest::newRow("a machine without id identifies nothing") << std::optional(machine(0)) << NodePosition{0, 0};
        QTest::newRow("no machine in use") << std::optional<VpsServer>() << NodePosition{0, 0};
    }

    void stickiness()
    {
        QFETCH(std::optional<VpsServer>, inUse);
        QFETCH(NodePosition, expected);
        const QList<Server> list{
            location(1, {node(11, {machine(5, "primary", 70), machine(0, "secondary", 1)})}),
            location(2, {node(21, {machine(8, "primary", 70), machine(5, "secondary", 1), machine(0, "secondary", 1)}),
                         node(22, {machine(6, "primary", 30), machine(5, "secondary", 1)})}),
            location(3, {node(31, {machine(7, "primary", 90), machine(5, "primary", 1)}, false)}),
        };
        // Checked first, so that a wrong pick is not mistaken for a fault in keepMachineInUse().
        // The 90 in location 3 does not win because its node is down.
        const std::optional<ScoredNode> picked = servers::pickFastest(list);
        QCOMPARE(picked, std::optional(ScoredNode{70, {0, 0}}));
        // For machine 5 the pick {0, 0} holds the machine itself, yet {1, 0} is expected: among
        // equally scored nodes that hold it, the later one is taken.
        QCOMPARE(keepMachineInUse(list, *picked, inUse), expected);
    }

    void connectionCandidates_data()
    {
        QTest::addColumn<qint64>("preferredId");
        QTest::addColumn<QList<qint64>>("order");
        // 112 sits in nodes 11 and 12: node 11 is found first. Then node 11's eligible order
        // (112 first because primary; inactive 113 never), node 12 (121, 112 already in),
        // node 13 is down; other "shared" locations that are up: location 2's first active
        // node with a best machine (22), location 5's (51 only holds id 0, so none is added
        // and the search stops there), location 6's (62, because 61 has no eligible machine).
        QTest::newRow("shared home list") << qint64(112) << QList<qint64>{112, 111, 121, 221, 621};
        QTest::newRow("preferred machine is tried first even when ranked lower")
            << qint64(111) << QList<qint64>{111, 112, 121, 221, 621};
        // Machine 231 comes first, then 221 from the same location, while node 21 is skipped as
        // down. Another location adds one machine at most: 112 from location 1, none from 5, 621
        // from 6. Location 3 has another type and 4 is down.
        QTest::newRow("home location with a node that is down") << qint64(231) << QList<qint64>{231, 221, 112, 621};
        QTest::newRow("premium location: no other location of its type") << qint64(311) << QList<qint64>{311};
        QTest::newRow("dedicated home list: other dedicated locations of the same type only")
            << qint64(711) << QList<qint64>{711, 811};
        // The state of the home location does not stop the search: 411 is still tried first,
        // followed by the other locations of type "shared".
        QTest::newRow("found inside a location that is down") << qint64(411) << QList<qint64>{411, 112, 221, 621};
        QTest::newRow("inactive preferred machine still first") << qint64(611) << QList<qint64>{611, 621, 112, 221};
        QTest::newRow("unknown id: only a stand-in") << qint64(999) << QList<qint64>{999};
        // Id 0 is found in node 51, which makes location 5 the home location. The id itself is
        // left out, so the order starts with 521 from node 52 and goes on to the other locations.
        QTest::newRow("id 0: never a candidate, the rest still follows")
            << qint64(0) << QList<qint64>{521, 112, 221, 621};
        // Unlike 999 above, a negative id that is not found does not get an entry of its own.
        QTest::newRow("negative id not found: empty") << qint64(-3) << QList<qint64>{};
    }

    void connectionCandidates()
    {
        QFETCH(qint64, preferredId);
        QFETCH(QList<qint64>, order);
        const QList<VpsServer> candidates =
            servers::connectionCandidates(failoverCatalogue(), preferredId, QStringLiteral("wanted.example.net"));
        QCOMPARE(idsOf(candidates), order);
        // Looks at the expected table itself. As the result has just been found equal to it, this
        // also shows that no machine is tried twice, although 112 sits in two nodes.
        QSet<qint64> unique(order.cbegin(), order.cend());
        QCOMPARE(unique.size(), order.size());
    }

    void standInCarriesTheDomain()
    {
        // With an empty state, id 42 cannot be found, so the one candidate is built from the id
        // and domain passed in. Comparing whole values shows that the other fields keep their
        // defaults.
        const QList<VpsServer> candidates =
            servers::connectionCandidates(HomeState{}, 42, QStringLiteral("wanted.example.net"));
        QCOMPARE(candidates.size(), 1);
        VpsServer standIn;
        standIn.id = 42;
        standIn.domain = QStringLiteral("wanted.example.net");
        QCOMPARE(candidates.first(), standIn);
    }

    void findNodeForMachine_data()
    {
        QTest::addColumn<VpsServer>("wanted");
        QTest::addColumn<std::optional<LocatedNode>>("expected");
        VpsServer byId;
        byId.id = 221;
        VpsServer byDomain;
        // An id that no machine in the catalogue has, so that the domain alone can produce the
        // match.
        byDomain.id = -1;
        byDomain.domain = QStringLiteral("vps811.example.net");
        VpsServer byIp;
        byIp.id = -1;
        byIp.domain.clear();
        // Addresses are compared as text, so it does not matter that 311 is too large for a part
        // of an IPv4 address.
        byIp.ip = QStringLiteral("10.0.0.311");
        VpsServer emptyAddresses;
        emptyAddresses.id = -1;
        VpsServer unknown = machine(4242);
        QTest::newRow("by id") << byId << std::optional(LocatedNode{{1, 1}, false});
        QTest::newRow("by domain, dedicated list") << byDomain << std::optional(LocatedNode{{1, 0}, true});
        QTest::newRow("by ip") << byIp << std::optional(LocatedNode{{2, 0}, false});
        QTest::newRow("empty domain and ip match nothing") << emptyAddresses << std::optional<LocatedNode>();
        QTest::newRow("unknown") << unknown << std::optional<LocatedNode>();
    }

    void findNodeForMachine()
    {
        QFETCH(VpsServer, wanted);
        QFETCH(std::optional<LocatedNode>, expected);
        // A local copy, so clearing an address below does not affect other rows.
        HomeState state = failoverCatalogue();
        // A shared machine with an empty ip shows that an empty wanted ip never matches.
        state.servers[0].subServers[0].vpsGroup.vpsServers[0].ip.clear();
        QCOMPARE(servers::findNodeForMachine(state, wanted), expected);
    }

    void outOfRangeIndicesReadAsNoSelection_data()
    {
        QTest::addColumn<int>("serverIndex");
        QTest::addColumn<int>("nodeIndex");
        QTest::addColumn<bool>("dedicated");
        QTest::addColumn<qint64>("serverId");
        QTest::addColumn<qint64>("nodeId");
        QTest::newRow("valid shared") << 1 << 2 << false << qint64(2) << qint64(23);
        QTest::newRow("valid dedicated") << 1 << 0 << true << qint64(8) << qint64(81);
        QTest::newRow("location past the end") << 6 << 0 << false << qint64(-1) << qint64(-1);
        // Index 4 would be valid in the shared list with its six locations, but the dedicated list
        // has four. The bounds therefore have to come from the list that the flag selects.
        QTest::newRow("past the end of the shorter dedicated list") << 4 << 0 << true << qint64(-1) << qint64(-1);
        // Location 1 has three nodes, so index 3 is one too far. The location stays selected and
        // just the node reads as missing.
        QTest::newRow("node past the end") << 0 << 3 << false << qint64(1) << qint64(-1);
        QTest::newRow("negative location") << -1 << 0 << false << qint64(-1) << qint64(-1);
        QTest::newRow("negative node") << 0 << -1 << false << qint64(1) << qint64(-1);
    }

    void outOfRangeIndicesReadAsNoSelection()
    {
        QFETCH(int, serverIndex);
        QFETCH(int, nodeIndex);
        QFETCH(bool, dedicated);
        QFETCH(qint64, serverId);
        QFETCH(qint64, nodeId);
        HomeState state = failoverCatalogue();
        state.selectedServerIndex = serverIndex;
        state.selectedSubServerIndex = nodeIndex;
        state.selectedIsDedicatedServer = dedicated;
        // Here -1 stands for no selection, which works because no location or node in the
        // catalogue has that id.
        QCOMPARE(state.selectedServer() ? state.selectedServer()->id : -1, serverId);
        QCOMPARE(state.selectedSubServer() ? state.selectedSubServer()->id : -1, nodeId);
    }
};

// The rules need neither a window nor a GUI application.
QTEST_GUILESS_MAIN(SelectionRulesTest)
#include "tst_selection_rules.moc"
