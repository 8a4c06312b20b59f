#include "engine/channel_error.h"
#include "engine/channel_names.h"
#include "engine/channels/connectivity_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/connectivity/connectivity_plugin.h"
#include "support/test_support.h"

#include <QSignalSpy>
#include <QTest>

using plugins::connectivity::InterfaceFacts;
using testsupport::await;

namespace {
InterfaceFacts upInterface(const QString &name, QNetworkInterface::InterfaceType type)
{
    return InterfaceFacts{.name = name, .type = type, .up = true, .running = true, .loopback = false};
}

const InterfaceFacts kLoopback{
    .name = "lo", .type = QNetworkInterface::Loopback, .up = true, .running = true, .loopback = true};

// The machine as the test describes it, and the hook through which the plug-in is told to look again.
struct FakeMachine {
    QList<InterfaceFacts> interfaces;
    std::function<void()> recheck{};

    plugins::ConnectivitySources sources()
    {
        return plugins::ConnectivitySources{
            .interfaces = [this] { return interfaces; },
            .watchChanges = [this](QObject *, std::function<void()> callback) { recheck = std::move(callback); },
        };
    }
};
} // namespace

Q_DECLARE_METATYPE(QList<InterfaceFacts>)

class ConnectivityPluginTest final : public QObject {
    Q_OBJECT
private slots:
    void kindsOfTheInterfacesThatAreUp_data()
    {
        QTest::addColumn<QList<InterfaceFacts>>("interfaces");
        QTest::addColumn<QStringList>("kinds");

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
        QTest::newRow("wifi and a WireGuard tunnel, each kind once") << QList<InterfaceFacts>{
            upInterface("wg0", QNetworkInterface::Unknown), upInterface("wlan0", QNetworkInterface::Wifi),
            upInterface("wlan1", QNetworkInterface::Wifi)} << QStringList{"wifi", "vpn"};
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
        QVERIFY(machine.recheck);

        machine.recheck(); // nothing changed
        machine.interfaces.append(upInterface("eth1", QNetworkInterface::Ethernet));
        machine.recheck(); // a second cable is still "ethernet"
        QCOMPARE(events.count(), 0);

        machine.interfaces = {upInterface("wlan0", QNetworkInterface::Wifi)};
        machine.recheck();
        machine.interfaces.clear();
        machine.recheck();
        machine.recheck();

        QCOMPARE(events.count(), 2);
        QCOMPARE(events.at(0).at(0).toString(), engine::channels::connectivity::kChangedEvent);
        QCOMPARE(events.at(0).at(1).toMap().value("kinds").toStringList(), QStringList{"wifi"});
        QCOMPARE(events.at(1).at(1).toMap().value("kinds").toStringList(), QStringList{"none"});
    }

    void theRealMachineAnswersWithoutADaemon()
    {
        engine::PluginRegistry registry;
        auto registrar = registry.registrarFor(QStringLiteral("connectivity"));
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
        QVERIFY_THROWS_EXCEPTION(
            engine::ChannelError,
            await(registry.channel(QLatin1String(engine::channels::kConnectivity))->invoke("status")));
    }
};

QTEST_MAIN(ConnectivityPluginTest)
#include "tst_connectivity_plugin.moc"
