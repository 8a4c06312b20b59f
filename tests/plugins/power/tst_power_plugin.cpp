/*
 * Checks that the power plug-in turns sleep reports into suspending and resumed events on its
 * channel. Most cases call the plug-in's entry point directly, while the last one puts a D-Bus
 * signal on a private bus and lets watchLogindSleep carry it through. A QSignalSpy on the channel
 * records what comes out, and eventNames reduces that to the names being compared. The spy has to
 * exist before the reports are sent, because it records only what is emitted after its
 * construction.
 */
#include "engine/channel_error.h"
#include "engine/channel_names.h"
#include "engine/channels/power_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/power/logind_sleep_watch.h"
#include "plugins/power/power_plugin.h"
#include "support/private_bus.h"
#include "support/test_support.h"

#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

using testsupport::await;

namespace {

const QString kLogind = QStringLiteral("org.freedesktop.login1");

// The plug-in registered on a registry of the test's own, hearing about sleep through `watch`.
struct PowerFixture {
    // Registration has run `watch` by the time this returns; withoutABusThePluginStaysQuiet relies
    // on that when it checks the result straight afterwards.
    explicit PowerFixture(std::function<void(plugins::PowerPlugin &)> watch)
    {
        auto registrar = registry.registrarFor(QLatin1String(engine::channels::kPower));
        plugin = plugins::registerPowerPlugin(registrar, {.watchSleep = std::move(watch)});
    }

    [[nodiscard]] engine::Channel *channel() { return registry.channel(QLatin1String(engine::channels::kPower)); }

    engine::PluginRegistry registry;
    // Borrowed from the registration and not deleted here, so it is used only while the fixture
    // lives.
    plugins::PowerPlugin *plugin = nullptr;
};

// Argument 0 of each recorded emission is the event's name; argument 1 is its payload map.
QStringList eventNames(const QSignalSpy &events)
{
    QStringList names;
    for (const QList<QVariant> &event : events) {
        names.append(event.at(0).toString());
    }
    return names;
}

// logind's announcement as it appears on the bus.
QDBusMessage prepareForSleep(bool sleeping)
{
    // A signal message names no sender. The bus adds that from the connection that sends it, so
    // the same message can come from logind or from a stranger.
    QDBusMessage signal =
        QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                   QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
    signal << sleeping;
    return signal;
}

} // namespace

class PowerPluginTest final : public QObject {
    Q_OBJECT
private slots:
    void theEntryPointReportsSleepAndWake_data()
    {
        QTest::addColumn<QList<bool>>("reports");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("going to sleep") << QList<bool>{true} << QStringList{"suspending"};
        QTest::newRow("woken up") << QList<bool>{false} << QStringList{"resumed"};
        QTest::newRow("a whole night") << QList<bool>{true, false, true, false}
                                       << QStringList{"suspending", "resumed", "suspending", "resumed"};
    }

    void theEntryPointReportsSleepAndWake()
    {
        QFETCH(QList<bool>, reports);
        QFETCH(QStringList, events);
        // An empty watcher leaves the bus out, so the direct calls below are the only source of
        // events.
        PowerFixture fixture([](plugins::PowerPlugin &) {});
        QSignalSpy spy(fixture.channel(), &engine::Channel::event);

        for (const bool sleeping : reports) {
            fixture.plugin->prepareForSleep(sleeping);
        }

        QCOMPARE(eventNames(spy), events);
        for (const QList<QVariant> &event : spy) {
            QVERIFY(event.at(1).toMap().isEmpty());
        }
    }

    void theChannelHasNoOperations()
    {
        PowerFixture fixture([](plugins::PowerPlugin &) {});
        QVERIFY_THROWS_EXCEPTION(engine::ChannelError, await(fixture.channel()->invoke(QStringLiteral("check"))));
    }

    void withoutABusThePluginStaysQuiet()
    {
        const QDBusConnection nowhere = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/zembrel-test-bus"), QStringLiteral("power-test-nowhere"));
        // Starts as true so that the check below fails if the callback never ran, as well as if it
        // claimed success.
        bool watching = true;
        PowerFixture fixture([&watching, &nowhere](plugins::PowerPlugin &plugin) {
            watching = plugins::watchLogindSleep(nowhere, plugin);
        });
        QVERIFY(!watching);
        QSignalSpy spy(fixture.channel(), &engine::Channel::event);
        // Keeps the event loop turning for a moment, so that an event queued late would still be
        // counted.
        QTest::qWait(50);
        QCOMPARE(spy.count(), 0);
        // The entry point still works.
        fixture.plugin->prepareForSleep(false);
        QCOMPARE(eventNames(spy), QStringList{"resumed"});
        QDBusConnection::disconnectFromBus(QStringLiteral("power-test-nowhere"));
    }

    void logindsSignalOnTheBusReachesTheChannel()
    {
        testsupport::PrivateBus bus;
        if (!bus.problem().isEmpty()) {
            QSKIP(qPrintable(QStringLiteral("no private bus: ") + bus.problem()));
        }
        // Qt keeps connections by name, so separate names give logind and the plug-in's side each
        // a connection of its own on the one bus.
        QDBusConnection logind = bus.connect(QStringLiteral("power-test-logind"));
        QVERIFY(logind.isConnected());
        QVERIFY(logind.registerService(kLogind));
        const QDBusConnection system = bus.connect(QStringLiteral("power-test-system"));
        PowerFixture fixture(
            [&system](plugins::PowerPlugin &plugin) { QVERIFY(plugins::watchLogindSleep(system, plugin)); });
        QSignalSpy spy(fixture.channel(), &engine::Channel::event);

        QVERIFY(logind.send(prepareForSleep(true)));
        // The signal arrives through the event loop, so the comparison is retried until it holds
        // or times out.
        QTRY_COMPARE(eventNames(spy), QStringList{"suspending"});
        QVERIFY(logind.send(prepareForSleep(false)));
        QTRY_COMPARE(eventNames(spy), (QStringList{"suspending", "resumed"}));

        // The same signal from anyone but logind is not believed.
        QDBusConnection stranger = bus.connect(QStringLiteral("power-test-stranger"));
        QVERIFY(stranger.send(prepareForSleep(false)));
        // There is no arrival to wait for when a signal should be ignored, hence a fixed pause; a
        // count still at 2 means nothing was added.
        QTest::qWait(200);
        QCOMPARE(spy.count(), 2);

        QDBusConnection::disconnectFromBus(QStringLiteral("power-test-stranger"));
        QDBusConnection::disconnectFromBus(QStringLiteral("power-test-system"));
        QDBusConnection::disconnectFromBus(QStringLiteral("power-test-logind"));
    }
};

// The bus and the waits need an event loop but no display.
QTEST_GUILESS_MAIN(PowerPluginTest)
#include "tst_power_plugin.moc"
