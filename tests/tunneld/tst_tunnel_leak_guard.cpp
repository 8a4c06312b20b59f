// The leak guard's plan and nftables text: what a tunnel keeps from going around it (IPv6 when
// it carries none, DNS to anyone but its servers) and what always passes (loopback, the tunnel,
// its endpoints, the backend).
#include "tunneld/leak_guard.h"

#include <QTest>

using tunneld::LeakGuard;
using tunneld::LeakGuardPlan;

namespace {

// The endpoint is picked to collide with both drops: it is IPv6 and uses port 53, so it gets
// through only if its accept rule comes before them. The allowed address is IPv6 so that the IPv6
// drop would hit it too.
tunneld::BlockOpenings openings()
{
    return {.interfaceName = QStringLiteral("zembrel0"),
            .endpoints = {{QHostAddress(QStringLiteral("2001:db8::7")), 53}},
            .allowedAddresses = {QHostAddress(QStringLiteral("2001:db8::80"))}};
}

// The rules of one chain of the text, in order.
QByteArrayList chainRules(const QByteArray &text, const char *hook)
{
    const qsizetype start = text.indexOf(QByteArray("chain ") + hook + " {");
    // The chain's closing brace stands behind four spaces. The braces inside a rule such as { tcp,
    // udp } have one space before them and do not end the search.
    const qsizetype end = text.indexOf("    }", start);
    QByteArrayList rules;
    for (const QByteArray &line : text.mid(start, end - start).split('\n')) {
        // Rules are the lines indented by eight spaces; the chain's hook declaration shares that
        // indent and is left out.
        if (line.startsWith("        ") && !line.contains("type filter")) {
            rules.append(line.trimmed());
        }
    }
    return rules;
}

// Matches a whole rule, not part of one, and gives -1 when the chain lacks it. Positions matter
// because nftables ends a chain at the first accept or drop that matches.
qsizetype indexOf(const QByteArrayList &rules, const QByteArray &rule) { return rules.indexOf(rule); }

} // namespace

// planLeakGuard turns the tunnel's addresses and DNS entries into a plan, and LeakGuard::ruleset
// turns the plan into nftables text; the cases compare what the two return. The first table checks
// the plan, the second the order of rules within each chain, and the third which drops appear at
// all.
class LeakGuardTest final : public QObject {
    Q_OBJECT

private slots:
    void plansFromTheConfiguration_data()
    {
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QStringList>("dns");
        QTest::addColumn<bool>("blockIpv6");
        QTest::addColumn<QStringList>("servers");
        QTest::newRow("IPv4 tunnel with DNS") << QStringList{"10.7.0.2/32"} << QStringList{"10.7.0.53", "corp.example"}
                                              << true << QStringList{"10.7.0.53"};
        QTest::newRow("IPv4 tunnel without DNS")
            << QStringList{"10.7.0.2/32"} << QStringList{} << true << QStringList{};
        QTest::newRow("dual-stack tunnel")
            << QStringList{"10.7.0.2/32", "fd00:7::2/128"} << QStringList{"10.7.0.53", "fd00:7::53"} << false
            << QStringList{"10.7.0.53", "fd00:7::53"};
        // The one row that leaves nothing to guard: the tunnel has an IPv6 address, recognised
        // without a prefix length, and corp.example is a name and not a server address, so
        // guardsAnything() must be false.
        QTest::newRow("IPv6 address without a prefix length")
            << QStringList{"fd00:7::2"} << QStringList{"corp.example"} << false << QStringList{};
    }

    void plansFromTheConfiguration()
    {
        QFETCH(QStringList, addresses);
        QFETCH(QStringList, dns);
        QFETCH(bool, blockIpv6);
        QFETCH(QStringList, servers);
        const LeakGuardPlan plan = tunneld::planLeakGuard(openings(), addresses, dns);
        QCOMPARE(plan.blockIpv6, blockIpv6);
        QStringList planned;
        for (const QHostAddress &server : plan.dnsServers) {
            planned.append(server.toString());
        }
        QCOMPARE(planned, servers);
        QCOMPARE(plan.guardsAnything(), blockIpv6 || !servers.isEmpty());
        QCOMPARE(plan.openings.interfaceName, QStringLiteral("zembrel0"));
    }

    // Whatever is dropped, the tunnel, loopback, the endpoints (one on port 53 here) and the
    // backend pass first, in both the machine's own traffic and the forwarded.
    void dropsOnlyAfterWhatMustPass_data()
    {
        QTest::addColumn<QByteArray>("hook");
        QTest::newRow("output") << QByteArray("output");
        QTest::newRow("forward") << QByteArray("forward");
    }

    void dropsOnlyAfterWhatMustPass()
    {
        QFETCH(QByteArray, hook);
        // An IPv4-only tunnel with a DNS server brings both drops into the text, so each accept
        // can be placed against both.
        const QByteArray text = LeakGuard::ruleset(
            tunneld::planLeakGuard(openings(), {QStringLiteral("10.7.0.2/32")}, {QStringLiteral("10.7.0.53")}));
        // Declaring the table first makes the delete valid when no such table exists yet; together
        // they clear old rules before the new ones are defined.
        QVERIFY2(text.startsWith("table inet zembrel_leakguard\ndelete table inet zembrel_leakguard\n"),
                 text.constData());
        QVERIFY2(text.contains("type filter hook " + hook + " priority 0; policy accept;"), text.constData());
        const QByteArrayList rules = chainRules(text, hook.constData());
        const qsizetype dnsDrop = indexOf(rules, "meta l4proto { tcp, udp } th dport 53 drop");
        const qsizetype ipv6Drop = indexOf(rules, "meta nfproto ipv6 drop");
        QVERIFY2(dnsDrop >= 0 && ipv6Drop >= 0, text.constData());
        for (const QByteArray &passes :
             {QByteArray("oifname \"lo\" accept"), QByteArray("oifname \"zembrel0\" accept"),
              QByteArray("ip6 daddr 2001:db8::7 udp dport 53 accept"), QByteArray("ip6 daddr 2001:db8::80 accept"),
              QByteArray("ip daddr 10.7.0.53 meta l4proto { tcp, udp } th dport 53 accept")}) {
            const qsizetype at = indexOf(rules, passes);
            // Each accept has to be present and stand before both drops, whichever of them its
            // traffic could meet.
            QVERIFY2(at >= 0 && at < dnsDrop && at < ipv6Drop, passes.constData());
        }
        // The local network's IPv6 neighbours are still found.
        QVERIFY2(indexOf(rules, "icmpv6 type { nd-router-solicit, nd-router-advert, nd-neighbor-solicit, "
                                "nd-neighbor-advert, nd-redirect } accept")
                     < ipv6Drop,
                 text.constData());
    }

    void guardsOnlyWhatTheTunnelNeeds_data()
    {
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QStringList>("dns");
        QTest::addColumn<bool>("dropsIpv6");
        QTest::addColumn<bool>("dropsDns");
        QTest::newRow("IPv4 without DNS: IPv6 only") << QStringList{"10.7.0.2/32"} << QStringList{} << true << false;
        QTest::newRow("dual-stack with DNS: DNS only")
            << QStringList{"10.7.0.2/32", "fd00:7::2/128"} << QStringList{"10.7.0.53"} << false << true;
    }

    void guardsOnlyWhatTheTunnelNeeds()
    {
        QFETCH(QStringList, addresses);
        QFETCH(QStringList, dns);
        QFETCH(bool, dropsIpv6);
        QFETCH(bool, dropsDns);
        const QByteArray text = LeakGuard::ruleset(tunneld::planLeakGuard(openings(), addresses, dns));
        QCOMPARE(text.contains("meta nfproto ipv6 drop"), dropsIpv6);
        // The searched text ends in drop, so the accept rule for the tunnel's own DNS server,
        // which also names port 53, does not satisfy it.
        QCOMPARE(text.contains("th dport 53 drop"), dropsDns);
    }
};

QTEST_GUILESS_MAIN(LeakGuardTest)
#include "tst_tunnel_leak_guard.moc"
