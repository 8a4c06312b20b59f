/*
 * Runs tables of sample machines and addresses through the functions that order a group's
 * machines, score a location and reduce an address to a host. Qt Test calls each _data function
 * first, then runs the test slot of the same name once per row, and QFETCH picks the values up by
 * column name and type. The machines are built in memory, so nothing is loaded and no row depends
 * on another. Two notions of a good machine are covered: the order in which machines are tried,
 * and the score a whole location gets.
 */
#include "app/servers/host_normalisation.h"
#include "app/servers/machine_ranking.h"
#include "app/servers/node_metrics.h"

#include "catalogue_builders.h"

#include <QTest>

using namespace servers;
using testcatalogue::idsOf;
using testcatalogue::machine;
using testcatalogue::node;

namespace {

// The id and name are filler: the results compared here depend on the machines alone.
VpsGroup groupOf(QList<VpsServer> machines)
{
    return VpsGroup{.id = 1, .name = QStringLiteral("g"), .vpsServers = std::move(machines)};
}

} // namespace

class CatalogueRankingTest final : public QObject {
    Q_OBJECT

private slots:
    // A lower rank is tried earlier. Anything that is neither primary nor secondary, the empty
    // role included, lands on 2.
    void roleRank_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("rank");
        QTest::newRow("primary") << QStringLiteral("primary") << 0;
        QTest::newRow("Primary") << QStringLiteral("PRIMARY") << 0;
        QTest::newRow("secondary") << QStringLiteral("Secondary") << 1;
        QTest::newRow("backup") << QStringLiteral("backup") << 2;
        QTest::newRow("empty") << QString() << 2;
        // The rank alone does not exclude an inactive machine, it shares 2 with a backup. Leaving
        // it out is the work of eligibleVpsServers.
        QTest::newRow("inactive") << QStringLiteral("inactive") << 2;
    }

    void roleRank()
    {
        QFETCH(QString, role);
        QFETCH(int, rank);
        // The servers:: prefix is needed: inside this class the plain name finds the test slot,
        // which hides the function under test.
        QCOMPARE(servers::roleRank(role), rank);
    }

    // The order machines of one group are tried in; bestVpsServer must always be its head.
    void eligibleOrderAndBest_data()
    {
        QTest::addColumn<QList<VpsServer>>("machines");
        QTest::addColumn<QList<qint64>>("order");
        // The scores 90 and 10 pull against the roles, so only an order that compares roles first
        // gives 2, 1.
        QTest::newRow("role before health")
            << QList<VpsServer>{machine(1, "secondary", 90), machine(2, "primary", 10)} << QList<qint64>{2, 1};
        QTest::newRow("health within a role, highest first")
            << QList<VpsServer>{machine(1, "primary", 50), machine(2, "primary", 80), machine(3, "primary", 60)}
            << QList<qint64>{2, 3, 1};
        // All three share rank 1 and score 40, so the input order must survive the sort. The ids
        // 5, 3, 4 are unsorted on purpose: a tie broken by id would give 3, 4, 5.
        QTest::newRow("ties keep the backend's order")
            << QList<VpsServer>{machine(5, "secondary", 40), machine(3, "Secondary", 40), machine(4, "secondary", 40)}
            << QList<qint64>{5, 3, 4};
        // Scores again run against roles. If case mattered, all three would fall to the same rank
        // and machine 1 would lead with 99.
        QTest::newRow("role letter case is ignored")
            << QList<VpsServer>{machine(1, "backup", 99), machine(2, "SECONDARY", 1), machine(3, "Primary", 0)}
            << QList<qint64>{3, 2, 1};
        // Machine 2 stays although its score is 0: a low score does not make a machine ineligible.
        QTest::newRow("inactive in any letter case is left out")
            << QList<VpsServer>{machine(1, "InActive", 99), machine(2, "backup", 0), machine(3, "inactive", 5)}
            << QList<qint64>{2};
        // Machine 1 wins on both role and score, so the expected list holds only if being down
        // removes it.
        QTest::newRow("a machine that is down is left out")
            << QList<VpsServer>{machine(1, "primary", 99, false), machine(2, "primary", 1)} << QList<qint64>{2};
        QTest::newRow("only inactive machines") << QList<VpsServer>{machine(1, "inactive", 70)} << QList<qint64>{};
        QTest::newRow("no machines") << QList<VpsServer>{} << QList<qint64>{};
    }

    void eligibleOrderAndBest()
    {
        QFETCH(QList<VpsServer>, machines);
        QFETCH(QList<qint64>, order);
        const VpsGroup group = groupOf(machines);
        QCOMPARE(idsOf(eligibleVpsServers(group)), order);
        const std::optional<VpsServer> best = bestVpsServer(group);
        // An empty order must go with no best machine. This also protects the first() below, which
        // must not be called on an empty list.
        QCOMPARE(best.has_value(), !order.isEmpty());
        if (best) {
            QCOMPARE(best->id, order.first());
        }
    }

    // The score is the highest one among the primary machines, or among all machines when there is
    // no primary.
    void locationScore_data()
    {
        QTest::addColumn<QList<VpsServer>>("machines");
        QTest::addColumn<qint64>("score");
        // The 90 of the secondary is ignored because a primary exists, even one with only 10.
        QTest::newRow("primary pool only")
            << QList<VpsServer>{machine(1, "secondary", 90), machine(2, "primary", 10)} << qint64(10);
        QTest::newRow("highest primary") << QList<VpsServer>{machine(1, "primary", 30), machine(2, "primary", 70)}
                                         << qint64(70);
        QTest::newRow("\"Primary\" is not primary here")
            << QList<VpsServer>{machine(1, "Primary", 90), machine(2, "secondary", 20)} << qint64(90);
        QTest::newRow("no primary: all machines")
            << QList<VpsServer>{machine(1, "secondary", 20), machine(2, "backup", 45)} << qint64(45);
        // Unlike the order above, the score does not drop inactive machines.
        QTest::newRow("inactive machines still count") << QList<VpsServer>{machine(1, "inactive", 65)} << qint64(65);
        // The maximum must start from a real score: starting from 0 would return 0 here instead of
        // -2.
        QTest::newRow("negative scores") << QList<VpsServer>{machine(1, "primary", -5), machine(2, "primary", -2)}
                                         << qint64(-2);
        // An empty location scores 0, the same as one whose best machine scores 0.
        QTest::newRow("no machines") << QList<VpsServer>{} << qint64(0);
    }

    void locationScore()
    {
        QFETCH(QList<VpsServer>, machines);
        QFETCH(qint64, score);
        QCOMPARE(servers::locationScore(node(1, machines)), score);
    }

    void probeHost_data()
    {
        QTest::addColumn<QList<VpsServer>>("machines");
        QTest::addColumn<QString>("host");
        VpsServer withPort = machine(1, "primary", 10);
        // The blanks and the port must be gone from the result, so the domain cannot be passed on
        // as it stands.
        withPort.domain = QStringLiteral(" fra-1.example.net:51820 ");
        VpsServer ipOnly = machine(2, "primary", 80);
        ipOnly.domain.clear();
        ipOnly.ip = QStringLiteral("198.51.100.7");
        // Machine 1 is best by role despite 10 against 99, so its domain is the one expected.
        QTest::newRow("the best machine's domain")
            << QList<VpsServer>{withPort, machine(3, "secondary", 99)} << QStringLiteral("fra-1.example.net");
        // Both are primary and 80 beats 10, so ipOnly is the best. Its missing domain leads to its
        // own ip, not to the domain of the next machine.
        QTest::newRow("ip when the best has no domain")
            << QList<VpsServer>{withPort, ipOnly} << QStringLiteral("198.51.100.7");
        QTest::newRow("no eligible machine") << QList<VpsServer>{machine(4, "inactive", 50)} << QString();
    }

    void probeHost()
    {
        QFETCH(QList<VpsServer>, machines);
        QFETCH(QString, host);
        QCOMPARE(servers::probeHost(node(1, machines)), host);
    }

    void normaliseHost_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("host");
        QTest::newRow("bare host") << QStringLiteral("de1.example.net") << QStringLiteral("de1.example.net");
        QTest::newRow("host and port") << QStringLiteral("de1.example.net:443") << QStringLiteral("de1.example.net");
        // Scheme, port, path and query all fall away.
        QTest::newRow("full URL") << QStringLiteral("https://de1.example.net:8443/status?x=1")
                                  << QStringLiteral("de1.example.net");
        QTest::newRow("other scheme") << QStringLiteral("wg://198.51.100.4:51820") << QStringLiteral("198.51.100.4");
        QTest::newRow("blanks around") << QStringLiteral("  198.51.100.4  ") << QStringLiteral("198.51.100.4");
        QTest::newRow("only blanks") << QStringLiteral("   ") << QString();
        QTest::newRow("empty") << QString() << QString();
        // The blank inside the name is kept, only the part from the colon on is removed.
        QTest::newRow("not a URL, port cut from the text")
            << QStringLiteral("bad host:80") << QStringLiteral("bad host");
        QTest::newRow("IPv6 in brackets with port")
            << QStringLiteral("[2001:db8::1]:51820") << QStringLiteral("2001:db8::1");
        // Here the colons belong to the address. Cutting a port at the last one would leave
        // "2001:db8:".
        QTest::newRow("bare IPv6") << QStringLiteral("2001:db8::1") << QStringLiteral("2001:db8::1");
    }

    void normaliseHost()
    {
        QFETCH(QString, address);
        QFETCH(QString, host);
        QCOMPARE(servers::normaliseHost(address), host);
    }
};

// Runs without a GUI application. The moc file is included below because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(CatalogueRankingTest)
#include "tst_catalogue_ranking.moc"
