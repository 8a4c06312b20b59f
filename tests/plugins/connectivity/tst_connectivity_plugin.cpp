/*
 * Checks how the connectivity plug-in turns lists of network interfaces into answers and events on
 * its channel. Most tests register it with a FakeMachine, change that machine's interface list and
 * call recheck, which stands in for a notice from the system. Two kinds of event are told apart:
 * one at once when the set of connection kinds changes, and one after a settle time when the
 * network beneath the tunnels has changed. The remaining tests feed the route parser fixed tables,
 * ask the real machine, and call an operation the channel does not know.
 */
#include "engine/channel_error.h"
#include "engine/channel_names.h"
#include "engine/channels/connectivity_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/connectivity/connectivity_plugin.h"
#include "plugins/connectivity/default_routes.h"
#include "support/test_support.h"

#include <QSignalSpy>
#include <QTest>

using plugins::connectivity::InterfaceFacts;
using testsupport::await;

namespace {
// Builds an interface that is up and has a link, which most rows need; a row that wants it
// otherwise changes the flag on its copy. By default it has no addresses, no default route and is
// not point-to-point.
InterfaceFacts upInterface(const QString &name, QNetworkInterface::InterfaceType type,
                           const QStringList &addresses = {}, bool defaultRoute = false, bool pointToPoint = false)
{
    return InterfaceFacts{.name = name,
                          .type = type,
                          .up = true,
                          .running = true,
                          .loopback = false,
                          .pointToPoint = pointToPoint,
                          .addresses = addresses,
                          .defaultRoute = defaultRoute};
}

// Added to many of the lists below because a real machine has it as well. Although it is up,
// running and has addresses, it must not count as a connection.
const InterfaceFacts kLoopback{.name = "lo",
                               .type = QNetworkInterface::Loopback,
                               .up = true,
                               .running = true,
                               .loopback = true,
                               .pointToPoint = false,
                               .addresses = {"127.0.0.1", "::1"},
                               .defaultRoute = false};

// The machine as the test describes it, and the hook through which the plug-in is told to look again.
struct FakeMachine {
    // Read again on every query, so a test changes the machine by assigning to this list; the
    // plug-in learns of the change only through recheck.
    QList<InterfaceFacts> interfaces;
    // Empty until the plug-in is registered and hands over its callback. Tests that call it
    // without a prior QVERIFY rely on registration having done so.
    std::function<void()> recheck{};
    // Two seconds by default, long enough that tests which do not wait see no underlay event.
    // Tests about that event set a shorter time.
    std::chrono::milliseconds underlaySettle{2000};

    // The functions refer to this object, so it has to stay in place for as long as the plug-in
    // may call them. The settle time is copied when sources() is called, so changing the member
    // afterwards has no effect.
    plugins::ConnectivitySources sources()
    {
        return plugins::ConnectivitySources{
            .interfaces = [this] { return interfaces; },
            .watchChanges = [this](QObject *, std::function<void()> callback) { recheck = std::move(callback); },
            .underlaySettle = underlaySettle,
        };
    }
};

// A wired machine with a default route through its cable.
const InterfaceFacts kCable = upInterface("eth0", QNetworkInterface::Ethernet, {"192.168.1.20", "fe80::1"}, true);
// The tunnel as the helper brings it up: no link type of its own, the default route through it.
const InterfaceFacts kOwnTunnel = upInterface("zembrel0", QNetworkInterface::Unknown, {"10.66.0.2"}, true);

// Counts one kind of event only. The channel reports changed kinds through the same signal, with
// the event name as first argument and the payload as second, so the total in the spy could be
// higher.
int underlayEvents(const QSignalSpy &events)
{
    return int(std::count_if(events.cbegin(), events.cend(), [](const QList<QVariant> &event) {
        return event.at(0).toString() == engine::channels::connectivity::kUnderlayChangedEvent;
    }));
}

using Readings = QList<QList<InterfaceFacts>>;
} // namespace

// Lets both list types be used as columns of test data. The macro has to stand at global scope,
// after the types and before the first use.
Q_DECLARE_METATYPE(QList<InterfaceFacts>)
Q_DECLARE_METATYPE(Readings)

class ConnectivityPluginTest final : public QObject {
    Q_OBJECT
private slots:
    void kindsOfTheInterfacesThatAreUp_data()
    {
        QTest::addColumn<QList<InterfaceFacts>>("interfaces");
        QTest::addColumn<QStringList>("kinds");

        // Each of these two lacks one flag: the cable is up without a link, the wireless interface
        // has its link flag set but is switched off. Neither may count, so both flags are needed.
        InterfaceFacts cableUnplugged = upInterface("eth0", QNetworkInterface::Ethernet);
        cableUnplugged.running = false;
        InterfaceFacts switchedOff = upInterface("wlan0", QNetworkInterface::Wifi);
        switchedOff.up = false;

        QTest::newRow("nothing at all") << QList<InterfaceFacts>{} << QStringList{"none"};
        QTest::newRow("only loopback") << QList<InterfaceFacts>{kLoopback} << QStringList{"none"};
        QTest::newRow("down or without link")
            << QList<InterfaceFacts>{cableUnplugged, switchedOff} << QStringList{"none"};
        QTest::newRow("wired") << QList<InterfaceFacts>{kLoopback, upInterface("eth0", QNetworkInterface::Ethernet)}
                               << QStringList{"ethernet"};
        // The tunnel is listed first, yet "wifi" comes first in the answer, so the order does not
        // follow the interface list. The two wireless interfaces give one entry.
        QTest::newRow("wifi and a WireGuard tunnel, each kind once") << QList<InterfaceFacts>{
            upInterface("wg0", QNetworkInterface::Unknown), upInterface("wlan0", QNetworkInterface::Wifi),
            upInterface("wlan1", QNetworkInterface::Wifi)} << QStringList{"wifi", "vpn"};
        // The flag for point-to-point is not set here, so the link type alone has to lead to
        // "vpn".
        QTest::newRow("point-to-point link")
            << QList<InterfaceFacts>{upInterface("dsl0", QNetworkInterface::Ppp)} << QStringList{"vpn"};
        QTest::newRow("mobile broadband and something else")
            << QList<InterfaceFacts>{upInterface("wwan0", QNetworkInterface::Ieee80216),
                                     upInterface("can0", QNetworkInterface::CanBus)}
            << QStringList{"mobile", "other"};
    }

    void kindsOfTheInterfacesThatAreUp()
    {
        QFETCH(QList<InterfaceFacts>, interfaces);
        QFETCH(QStringList, kinds);
        FakeMachine machine{.interfaces = interfaces};
        engine::PluginRegistry registry;
        auto registrar = registry.registrarFor(QStringLiteral("connectivity"));
        plugins::registerConnectivityPlugin(registrar, machine.sources());

        // The check goes through the channel, as a caller in the application would do it, rather
        // than through a function of the plug-in.
        const QVariant answer = await(registry.channel(QLatin1String(engine::channels::kConnectivity))
                                          ->invoke(engine::channels::connectivity::kCheck));
        QCOMPARE(answer.toStringList(), kinds);
    }

    void changesAreReportedOnlyWhenTheKindsDiffer()
    {
        FakeMachine machine{.interfaces = {upInterface("eth0", QNetworkInterface::Ethernet)}};
        engine::PluginRegistry registry;
        auto registrar = registry.registrarFor(QStringLiteral("connectivity"));
        plugins::registerConnectivityPlugin(registrar, machine.sources());
        engine::Channel *channel = registry.channel(QLatin1String(engine::channels::kConnectivity));
        QSignalSpy events(channel, &engine::Channel::event);
        // Calling an empty std::function would throw, so this makes sure the plug-in has
        // registered its callback.
        QVERIFY(machine.recheck);

        machine.recheck(); // nothing changed
        machine.interfaces.append(upInterface("eth1", QNetworkInterface::Ethernet));
        machine.recheck(); // a second cable is still "ethernet"
        // No waiting is needed: events about kinds are sent during recheck itself, so any that was
        // due would already be in the spy.
        QCOMPARE(events.count(), 0);

        // From here on three readings give two events: ethernet to wifi is the first, wifi to an
        // empty list, reported as "none", the second, and the repeated empty list gives no more.
        machine.interfaces = {upInterface("wlan0", QNetworkInterface::Wifi)};
        machine.recheck();
        machine.interfaces.clear();
        machine.recheck();
        machine.recheck();

        // The exact total also relies on the default settle time. The test ends without running
        // the event loop for two seconds, so no underlay event can join these two.
        QCOMPARE(events.count(), 2);
        QCOMPARE(events.at(0).at(0).toString(), engine::channels::connectivity::kChangedEvent);
        QCOMPARE(events.at(0).at(1).toMap().value("kinds").toStringList(), QStringList{"wifi"});
        QCOMPARE(events.at(1).at(1).toMap().value("kinds").toStringList(), QStringList{"none"});
    }

    // Each row: the machine at the start, then the readings the plug-in takes one after another
    // (each as a link change would prompt), and how many "underlayChanged" events follow.
    void theUnderlayChangesButNeverTheTunnel_data()
    {
        QTest::addColumn<QList<InterfaceFacts>>("start");
        QTest::addColumn<Readings>("readings");
        QTest::addColumn<int>("events");

        // Variants of the basic interfaces, each changed in one respect, so that a row which
        // expects an event shows which property matters.
        InterfaceFacts readdressedTunnel = kOwnTunnel;
        readdressedTunnel.addresses = {"10.66.0.9"};
        InterfaceFacts cableWithoutRoute = kCable;
        cableWithoutRoute.defaultRoute = false;
        InterfaceFacts cableUnplugged = kCable;
        cableUnplugged.running = false;
        InterfaceFacts newLease = kCable;
        // Only the first address differs and the link-local one stays, so a change to part of the
        // list has to be noticed.
        newLease.addresses = {"192.168.1.77", "fe80::1"};
        const InterfaceFacts wifi = upInterface("wlan0", QNetworkInterface::Wifi, {"10.1.1.5"}, true);
        const InterfaceFacts otherWireGuard = upInterface("wg1", QNetworkInterface::Unknown, {"10.7.0.2"}, true);
        // This one has no default route while wg1 has one; together they show that a tunnel is
        // ignored in either case.
        const InterfaceFacts otherTun = upInterface("tun0", QNetworkInterface::Unknown, {"10.8.0.6"}, false);
        // A tunnel under a name of its own choosing (a helper started with --interface).
        const InterfaceFacts namelessTunnel = upInterface("office", QNetworkInterface::Unknown, {"10.9.0.2"}, true, true);
        const QList<InterfaceFacts> wired{kLoopback, kCable};
        const QList<InterfaceFacts> tunnelled{kLoopback, kCable, kOwnTunnel};

        QTest::newRow("nothing changes") << wired << Readings{wired, wired} << 0;
        QTest::newRow("our tunnel comes up") << wired << Readings{tunnelled} << 0;
        QTest::newRow("our tunnel goes and comes back") << tunnelled << Readings{wired, tunnelled} << 0;
        // The same kind of change as the new lease below, but on the tunnel: a new address there
        // gives no event, on the cable it gives one.
        QTest::newRow("our tunnel gets another address")
            << tunnelled << Readings{{kLoopback, kCable, readdressedTunnel}} << 0;
        QTest::newRow("other tunnels come, readdress and take the default route")
            << wired << Readings{{kLoopback, kCable, otherWireGuard}, {kLoopback, kCable, otherWireGuard, otherTun}}
            << 0;
        QTest::newRow("a point-to-point interface of any name comes and readdresses")
            << wired << Readings{{kLoopback, kCable, namelessTunnel}, {kLoopback, kCable}} << 0;
        QTest::newRow("the cable gets a new lease") << tunnelled << Readings{{kLoopback, newLease, kOwnTunnel}} << 1;
        QTest::newRow("the cable loses its default route")
            << tunnelled << Readings{{kLoopback, cableWithoutRoute, kOwnTunnel}} << 1;
        QTest::newRow("the cable is unplugged") << wired << Readings{{kLoopback, cableUnplugged}} << 1;
        QTest::newRow("wifi joins the cable") << tunnelled << Readings{{kLoopback, kCable, wifi, kOwnTunnel}} << 1;
        // The start has the cable in use, the end has it unplugged and wifi in its place. The
        // readings come about 10 ms apart with a settle time of 50 ms, so the steps merge into one
        // event.
        QTest::newRow("from cable to wifi in several steps, one event")
            << tunnelled
            << Readings{{kLoopback, cableWithoutRoute, kOwnTunnel},
                        {kLoopback, cableUnplugged, kOwnTunnel},
                        {kLoopback, cableUnplugged, wifi},
                        {kLoopback, cableUnplugged, wifi, kOwnTunnel}}
            << 1;
        // After the burst the machine is the same as at the start, so nothing is reported. What
        // counts is the difference from the last settled state, not from the reading just before.
        QTest::newRow("the cable drops and comes straight back the same")
            << tunnelled << Readings{{kLoopback, cableUnplugged, kOwnTunnel}, tunnelled} << 0;
    }

    void theUnderlayChangesButNeverTheTunnel()
    {
        QFETCH(QList<InterfaceFacts>, start);
        QFETCH(Readings, readings);
        QFETCH(int, events);
        FakeMachine machine{.interfaces = start, .underlaySettle = std::chrono::milliseconds(50)};
        engine::PluginRegistry registry;
        auto registrar = registry.registrarFor(QStringLiteral("connectivity"));
        plugins::registerConnectivityPlugin(registrar, machine.sources());
        QSignalSpy spy(registry.channel(QLatin1String(engine::channels::kConnectivity)), &engine::Channel::event);
        QVERIFY(machine.recheck);

        for (const QList<InterfaceFacts> &reading : readings) {
            machine.interfaces = reading;
            machine.recheck();
            QTest::qWait(10); // well inside the settle time: one burst
        }

        // Four times the settle time of 50 ms, so an event that is due has arrived, and a surplus
        // one would have had time to show up in the count.
        QTest::qWait(200);
        QCOMPARE(underlayEvents(spy), events);
        for (const QList<QVariant> &event : spy) {
            if (event.at(0).toString() == engine::channels::connectivity::kUnderlayChangedEvent) {
                // The underlay event carries no details; a receiver learns only that something
                // changed.
                QVERIFY(event.at(1).toMap().isEmpty());
            }
        }
    }

    void theUnderlayEventWaitsForTheSettleTime()
    {
        FakeMachine machine{.interfaces = {kLoopback, kCable}, .underlaySettle = std::chrono::milliseconds(400)};
        engine::PluginRegistry registry;
        auto registrar = registry.registrarFor(QStringLiteral("connectivity"));
        plugins::registerConnectivityPlugin(registrar, machine.sources());
        QSignalSpy spy(registry.channel(QLatin1String(engine::channels::kConnectivity)), &engine::Channel::event);

        // Only the addresses change and the kind stays "ethernet", so the underlay event is the
        // one to expect.
        machine.interfaces = {kLoopback, upInterface("eth0", QNetworkInterface::Ethernet, {"192.168.1.99"}, true)};
        machine.recheck();
        QTest::qWait(200);
        // Half of the 400 ms has passed, so an event at this point would mean that the change was
        // reported without waiting.
        QCOMPARE(underlayEvents(spy), 0);
        QTRY_COMPARE_WITH_TIMEOUT(underlayEvents(spy), 1, 2000);
        // A change settled and reported is not reported again.
        machine.recheck();
        // Longer than the settle time, so a repeated report would have arrived by now. The
        // reported state has to have become the new basis for comparison.
        QTest::qWait(600);
        QCOMPARE(underlayEvents(spy), 1);
    }

    void defaultRoutesAreReadFromTheKernelTables()
    {
        // Text in the format of the kernel's IPv4 route table. A default route needs zeros in both
        // Destination and Mask: the first row has them, the second has a destination, and the
        // third has a zero destination but a mask that is not zero.
        const QByteArray ipv4 = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
                                "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                                "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
                                "zembrel0\t00000000\t00000000\t0001\t0\t0\t0\t00000080\t0\t0\t0\n";
        // The IPv6 table has no header line. The first two rows both have an all-zero destination
        // with prefix length 00, so the destination alone cannot tell them apart; they differ in
        // metric and flags. The third has a destination and prefix length of its own.
        const QByteArray ipv6 = "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
                                "fe800000000000000000000000000001 00000064 00000001 00000000 00000003 wlan0\n"
                                "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
                                "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200 lo\n"
                                "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
                                "00000000000000000000000000000000 00000100 00000001 00000000 00000001 eth0\n";
        // eth0's IPv4 default; zembrel0's half-default (mask 128.0.0.0) is not one; wlan0's
        // IPv6 default; lo's unreachable catch-all is not one.
        QCOMPARE(plugins::connectivity::defaultRouteInterfaces(ipv4, ipv6), (QStringList{"eth0", "wlan0"}));
        // Empty tables, without even a header line, must give an empty list rather than an error.
        QVERIFY(plugins::connectivity::defaultRouteInterfaces({}, {}).isEmpty());
    }

    void theRealMachineAnswersWithoutADaemon()
    {
        engine::PluginRegistry registry;
        auto registrar = registry.registrarFor(QStringLiteral("connectivity"));
        // Without the second argument the plug-in uses its own sources, so the answer depends on
        // the computer running the test. Only its form can be checked: at least one entry, and
        // "none" only by itself.
        plugins::registerConnectivityPlugin(registrar);
        const QStringList kinds = await(registry.channel(QLatin1String(engine::channels::kConnectivity))
                                            ->invoke(engine::channels::connectivity::kCheck))
                                      .toStringList();
        QVERIFY(!kinds.isEmpty());
        // "none" never comes together with a real kind.
        QVERIFY(!kinds.contains("none") || kinds.size() == 1);
    }

    void unknownOperationsFail()
    {
        engine::PluginRegistry registry;
        auto registrar = registry.registrarFor(QStringLiteral("connectivity"));
        FakeMachine machine;
        plugins::registerConnectivityPlugin(registrar, machine.sources());
        // The failure arrives as an exception when the call is awaited, so await has to be inside
        // the macro.
        QVERIFY_THROWS_EXCEPTION(
            engine::ChannelError,
            await(registry.channel(QLatin1String(engine::channels::kConnectivity))->invoke("status")));
    }
};

QTEST_MAIN(ConnectivityPluginTest)
#include "tst_connectivity_plugin.moc"
