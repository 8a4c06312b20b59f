// What the helper reads of a tunnel's health: WireGuard's counters as `wg show NAME dump`
// prints them, and where a probe through the tunnel goes.
#include "tunneld/tunnel_probe.h"
#include "tunneld/tunnel_traffic.h"

#include "plugins/wireguard/wireguard_config.h"

#include <QTest>

using tunneld::ProbeTarget;
using tunneld::TunnelTraffic;

// Checks two calculations on fixed text: turning a counters dump into one traffic reading, and
// picking the target and source addresses of a probe from a tunnel configuration. Each check is a
// pair of slots, where the `_data` slot fills a table and its namesake runs once per row, fetching
// columns by the same names and types. Dump rows are built as raw bytes, while probe rows pass
// through the real configuration parser first. Both results are optional, and the two metatype
// declarations let such values travel through the test tables.
Q_DECLARE_METATYPE(std::optional<TunnelTraffic>)
Q_DECLARE_METATYPE(std::optional<ProbeTarget>)

namespace {

// Four tab-separated fields, against eight in a peer line. Rows put it first, as the dump does.
constexpr auto kInterfaceLine = "cHJpdmF0ZQ==\tcHVibGlj\t51820\toff\n";

// One peer line: public key, preshared key, endpoint, allowed networks, latest handshake,
// received, sent, keepalive.
QByteArray peerLine(const char *handshake, const char *received, const char *sent)
{
    // Starting from a QByteArray makes each `+` append text. The counters stay strings so that a
    // row can pass one that is not a number.
    return QByteArray("cGVlcg==\t(none)\t10.213.0.1:51820\t0.0.0.0/0\t") + handshake + '\t' + received + '\t' + sent
           + "\t25\n";
}

tunneld::TunnelPlan plan(const QString &interfaceLines, const QString &allowedIps)
{
    // The two-argument `arg` fills both places in one pass. The first may hold several lines
    // joined by `\n`, such as Address and DNS.
    const QString text = QStringLiteral("[Interface]\nPrivateKey = yAup8SN+mJEFao15oed8vzBId+xv2aVTQvLJtJ7mBbs=\n%1\n"
                                        "[Peer]\nPublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\n"
                                        "Endpoint = 198.51.100.7:51820\nAllowedIPs = %2\n")
                             .arg(interfaceLines, allowedIps);
    const auto parsed = plugins::wireguard::parseWgQuickConfig(text);
    if (!parsed.ok()) {
        // A configuration the parser rejects is a mistake in the row itself, so the whole program
        // ends here and the empty result is never dereferenced.
        qFatal("%s", qPrintable(parsed.error));
    }
    return {*parsed.value, {}};
}

ProbeTarget target(const char *to, const char *from)
{
    return {QHostAddress(QLatin1String(to)), QHostAddress(QLatin1String(from))};
}

} // namespace

class TunnelProbeTest final : public QObject {
    Q_OBJECT

private slots:
    void readsTheCounters_data()
    {
        QTest::addColumn<QByteArray>("dump");
        QTest::addColumn<std::optional<TunnelTraffic>>("expected");
        // A zero handshake is still a reading: the 148 bytes sent must show up.
        QTest::newRow("no handshake yet")
            << QByteArray(kInterfaceLine) + peerLine("0", "0", "148") << std::optional(TunnelTraffic{0, 148, 0});
        QTest::newRow("one peer") << QByteArray(kInterfaceLine) + peerLine("1765886400", "9200", "7120")
                                  << std::optional(TunnelTraffic{9200, 7120, 1765886400});
        // Bytes add up (100 + 30 received, 200 + 40 sent), but the handshake is the later of the
        // two, not a sum.
        QTest::newRow("peers summed, newest handshake")
            << QByteArray(kInterfaceLine) + peerLine("1765886400", "100", "200") + peerLine("1765886460", "30", "40")
            << std::optional(TunnelTraffic{130, 240, 1765886460});
        // All zeros, which differs from the empty optional expected when the text is no dump at
        // all.
        QTest::newRow("interface without peers") << QByteArray(kInterfaceLine) << std::optional(TunnelTraffic{});
        // "soon" is no number, so that line's 1 and 2 must not be counted either; counting them
        // would give 7 and 9.
        QTest::newRow("a damaged peer line is left out")
            << QByteArray(kInterfaceLine) + peerLine("soon", "1", "2") + peerLine("5", "6", "7")
            << std::optional(TunnelTraffic{6, 7, 5});
        QTest::newRow("not wg's output") << QByteArray("Unable to access interface: No such device\n")
                                         << std::optional<TunnelTraffic>();
        QTest::newRow("nothing") << QByteArray() << std::optional<TunnelTraffic>();
    }

    void readsTheCounters()
    {
        QFETCH(QByteArray, dump);
        QFETCH(std::optional<TunnelTraffic>, expected);
        QCOMPARE(tunneld::parseWgDump(dump), expected);
    }

    void choosesWhatToProbe_data()
    {
        QTest::addColumn<QString>("interfaceLines");
        QTest::addColumn<QString>("allowedIps");
        QTest::addColumn<std::optional<ProbeTarget>>("expected");
        QTest::newRow("DNS server inside the tunnel") << "Address = 10.7.0.2/32\nDNS = 10.7.0.53, 1.1.1.1"
                                                      << "0.0.0.0/0" << std::optional(target("10.7.0.53", "10.7.0.2"));
        QTest::newRow("first DNS server outside the narrow tunnel: the next one inside")
            << "Address = 10.7.0.2/32\nDNS = 1.1.1.1, 10.7.0.53"
            << "10.7.0.0/24" << std::optional(target("10.7.0.53", "10.7.0.2"));
        QTest::newRow("search domain first") << "Address = 10.7.0.2/32\nDNS = corp.example, 10.7.0.53"
                                             << "0.0.0.0/0" << std::optional(target("10.7.0.53", "10.7.0.2"));
        QTest::newRow("IPv6 DNS server from the IPv6 address")
            << "Address = 10.7.0.2/32, fd00:7::2/128\nDNS = fd00:7::53"
            << "0.0.0.0/0, ::/0" << std::optional(target("fd00:7::53", "fd00:7::2"));
        // The source must be of the target's family. With only an IPv4 address, the choice falls
        // to 10.7.0.1.
        QTest::newRow("IPv6 DNS server without an IPv6 address: fallback")
            << "Address = 10.7.0.2/32\nDNS = fd00:7::53"
            << "0.0.0.0/0, ::/0" << std::optional(target("10.7.0.1", "10.7.0.2"));
        QTest::newRow("no DNS: the network's first host")
            << "Address = 10.7.0.2/32"
            << "0.0.0.0/0" << std::optional(target("10.7.0.1", "10.7.0.2"));
        // The first host is the client itself here, so the target moves on to 10.7.0.2.
        QTest::newRow("no DNS, the address is the first host")
            << "Address = 10.7.0.1/24"
            << "10.7.0.0/24" << std::optional(target("10.7.0.2", "10.7.0.1"));
        QTest::newRow("DNS outside a narrow tunnel, fallback inside")
            << "Address = 10.7.0.2/32\nDNS = 1.1.1.1"
            << "10.7.0.0/24" << std::optional(target("10.7.0.1", "10.7.0.2"));
        QTest::newRow("IPv6-only tunnel") << "Address = fd00:7::2/64"
                                          << "::/0" << std::optional(target("fd00:7::1", "fd00:7::2"));
        QTest::newRow("nothing inside to probe") << "Address = 10.7.0.2/32\nDNS = 1.1.1.1"
                                                 << "192.168.50.0/24" << std::optional<ProbeTarget>();
    }

    void choosesWhatToProbe()
    {
        QFETCH(QString, interfaceLines);
        QFETCH(QString, allowedIps);
        QFETCH(std::optional<ProbeTarget>, expected);
        const std::optional<ProbeTarget> chosen = tunneld::chooseProbeTarget(plan(interfaceLines, allowedIps));
        // The message spells out the chosen addresses, and the condition keeps an empty choice
        // from being dereferenced.
        QVERIFY2(chosen == expected,
                 qPrintable(chosen ? chosen->target.toString() + QStringLiteral(" from ") + chosen->source.toString()
                                   : QStringLiteral("nothing")));
    }
};

QTEST_GUILESS_MAIN(TunnelProbeTest)
#include "tst_tunnel_probe.moc"
