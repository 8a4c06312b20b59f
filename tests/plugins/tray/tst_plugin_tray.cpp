// The tray channel's "notify": a freedesktop notification on a private bus of the test's own,
// where the test itself plays the desktop's notification daemon.
#include "engine/channel_names.h"
#include "engine/channels/tray_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/tray/freedesktop_notifications.h"
#include "plugins/tray/tray_plugin.h"
#include "support/private_bus.h"
#include "support/test_support.h"

#include <QDBusConnection>
#include <QTest>

using testsupport::await;

namespace {

// The standard bus name the daemon below claims. A notification sender addresses Notify to this
// name, so the call finds the test's daemon only once the name is registered.
const QString kService = QStringLiteral("org.freedesktop.Notifications");

// What a notification daemon received in one Notify call.
struct Received {
    QString appName;
    // 0 means that the call replaces no earlier notification.
    uint replacesId = 0;
    QString summary;
    QString body;
};

// The desktop's notification daemon, as far as Notify goes.
class NotificationDaemon final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Kept in order of arrival. The test reads it directly, and its size also decides the id that
    // Notify returns.
    QList<Received> received;

public slots:
    // Qt derives the D-Bus method from the slot's name and parameter types, here susssasa{sv}i
    // with a returned u. Changing a type or the order would stop a standard Notify call from
    // matching, so the parameters this test ignores stay in place without names.
    uint Notify(const QString &appName, uint replacesId, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &, int)
    {
        received.append(Received{.appName = appName, .replacesId = replacesId, .summary = summary, .body = body});
        // The size is read after the append, so the first call returns 42 and the second 43.
        // Neither can be mistaken for the 0 that means "replaces nothing".
        return 41 + uint(received.size());
    }
};

QVariantMap notification(const QString &title, const QString &message)
{
    return {{QString::fromLatin1(engine::channels::tray::argument::kTitle), title},
            {QString::fromLatin1(engine::channels::tray::argument::kMessage), message}};
}

// Returns the task without waiting for it; the tests hand it straight to await.
QCoro::Task<QVariant> notify(engine::PluginRegistry &registry, const QString &title, const QString &message)
{
    return registry.channel(QLatin1String(engine::channels::kTray))
        ->invoke(QString::fromLatin1(engine::channels::tray::operation::kNotify), notification(title, message));
}

} // namespace

class TrayNotificationsTest final : public QObject {
    Q_OBJECT
private slots:
    void notificationsReachTheDaemonOnTheSessionBus()
    {
        testsupport::PrivateBus bus;
        // A machine where the private bus cannot start skips this test instead of failing it.
        if (!bus.problem().isEmpty()) {
            QSKIP(qPrintable(QStringLiteral("no private bus: ") + bus.problem()));
        }
        // The daemon and the plug-in use separate named connections to one bus, so the
        // notification really crosses the bus.
        QDBusConnection desktop = bus.connect(QStringLiteral("tray-test-desktop"));
        NotificationDaemon daemon;
        // The object is exported before the name is claimed, so whoever sees the name owned also
        // finds an object that answers.
        QVERIFY(desktop.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &daemon,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(desktop.registerService(kService));
        {
            // The inner scope ends the registry before the connections it was set up with are
            // dropped by name below.
            engine::PluginRegistry registry;
            auto registrar = registry.registrarFor(QLatin1String(engine::channels::kTray));
            plugins::registerTrayPlugin(
                registrar, plugins::freedesktopNotificationSender(bus.connect(QStringLiteral("tray-test-session"))));

            await(notify(registry, QStringLiteral("Connection lost — reconnecting…"),
                         QStringLiteral("Zembrel VPN is bringing the connection back to Paris.")));
            // The end of the task does not prove that the daemon was called. Polling keeps the
            // event loop running, and the daemon's slot is called from that loop.
            QTRY_COMPARE(daemon.received.size(), 1);
            QCOMPARE(daemon.received[0].appName, QStringLiteral("Zembrel VPN"));
            QCOMPARE(daemon.received[0].summary, QStringLiteral("Connection lost — reconnecting…"));
            QCOMPARE(daemon.received[0].body, QStringLiteral("Zembrel VPN is bringing the connection back to Paris."));
            QCOMPARE(daemon.received[0].replacesId, 0u);

            // The next one takes the place of the first on the screen.
            QTest::qWait(100);
            await(notify(registry, QStringLiteral("Connected again to Paris"),
                         QStringLiteral("Your connection is protected again.")));
            QTRY_COMPARE(daemon.received.size(), 2);
            QCOMPARE(daemon.received[1].summary, QStringLiteral("Connected again to Paris"));
            // 42 is the id the daemon returned for the first call. The sender must have read that
            // reply and kept the id, and the pause before the second call gives the reply time to
            // arrive.
            QCOMPARE(daemon.received[1].replacesId, 42u);
        }
        // Qt keeps named connections for the whole process, so they stay open until they are
        // dropped by name.
        QDBusConnection::disconnectFromBus(QStringLiteral("tray-test-session"));
        QDBusConnection::disconnectFromBus(QStringLiteral("tray-test-desktop"));
    }

    void withoutADaemonOrABusNothingHappens_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("a bus without a notification daemon") << QStringLiteral("bus");
        QTest::newRow("no bus at all") << QStringLiteral("nowhere");
        // The tests run with the session bus disabled: the platform's own sender finds none.
        QTest::newRow("the platform's session bus") << QStringLiteral("platform");
    }

    void withoutADaemonOrABusNothingHappens()
    {
        QFETCH(QString, where);
        testsupport::PrivateBus bus;
        // Only the "bus" row needs the private bus; the other two rows run even where it cannot
        // start.
        if (where == QLatin1String("bus") && !bus.problem().isEmpty()) {
            QSKIP(qPrintable(QStringLiteral("no private bus: ") + bus.problem()));
        }
        // Stays empty for the "platform" row, which makes the plug-in fall back to the platform's
        // own sender.
        plugins::NotificationSender sender;
        if (where == QLatin1String("bus")) {
            sender = plugins::freedesktopNotificationSender(bus.connect(QStringLiteral("tray-test-empty")));
        } else if (where == QLatin1String("nowhere")) {
            // Connecting to a socket path that does not exist yields a connection object that is
            // not connected, and the sender has to cope with it.
            sender = plugins::freedesktopNotificationSender(QDBusConnection::connectToBus(
                QStringLiteral("unix:path=/nonexistent/zembrel-test-bus"), QStringLiteral("tray-test-nowhere")));
        }
        engine::PluginRegistry registry;
        auto registrar = registry.registrarFor(QLatin1String(engine::channels::kTray));
        plugins::registerTrayPlugin(registrar, sender);

        // Quietly nothing: no failure for the caller, and the tray is not needed for it.
        await(notify(registry, QStringLiteral("Connection lost"), QStringLiteral("The VPN connection has ended.")));
        // Gives a late answer or error time to arrive while the registry still exists.
        QTest::qWait(100);
        // Both names are dropped whatever the row; a name this row did not open has nothing to
        // close.
        QDBusConnection::disconnectFromBus(QStringLiteral("tray-test-empty"));
        QDBusConnection::disconnectFromBus(QStringLiteral("tray-test-nowhere"));
    }
};

QTEST_GUILESS_MAIN(TrayNotificationsTest)
#include "tst_plugin_tray.moc"
