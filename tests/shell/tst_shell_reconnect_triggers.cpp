// A wake from sleep and a change of the network underneath bring a connection that is up back,
// and only such a connection.
#include "app/shell/reconnect_triggers.h"
#include "engine/channel_names.h"
#include "engine/channels/connectivity_channel.h"
#include "engine/channels/power_channel.h"
#include "engine/plugin_registry.h"

#include <QTest>

using vpn::ReconnectReason;

// The table columns hold an optional status and a list of reasons. Both need a meta-type so that
// QTest can store them and QFETCH can read them back.
Q_DECLARE_METATYPE(std::optional<vpn::VpnStatus>)
Q_DECLARE_METATYPE(QList<ReconnectReason>)

class ReconnectTriggersTest final : public QObject {
    Q_OBJECT
private slots:
    // Each row sets the connection's state, pushes one event on one channel and lists the
    // reconnects expected. An event alone is not enough: the status has to be connected too.
    void onlyAConnectionThatIsUpIsBroughtBack_data()
    {
        QTest::addColumn<std::optional<vpn::VpnStatus>>("status");
        QTest::addColumn<bool>("reconnecting");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QList<ReconnectReason>>("reconnects");

        const QString power = QLatin1String(engine::channels::kPower);
        const QString network = QLatin1String(engine::channels::kConnectivity);
        // Each channel has two events in the table, and only one of each pair may cause a
        // reconnect: resumed on the power channel and underlay on the connectivity channel. The
        // other two, suspending and kinds, must be passed over even while connected.
        const QString resumed = engine::channels::power::kResumedEvent;
        const QString suspending = engine::channels::power::kSuspendingEvent;
        const QString underlay = engine::channels::connectivity::kUnderlayChangedEvent;
        const QString kinds = engine::channels::connectivity::kChangedEvent;
        using enum vpn::VpnStatus;
        const QList<ReconnectReason> none;

        QTest::newRow("connected, woken up")
            << std::optional(connected) << false << power << resumed << QList{ReconnectReason::wokeFromSleep};
        QTest::newRow("connected, network changed")
            << std::optional(connected) << false << network << underlay << QList{ReconnectReason::networkChanged};
        QTest::newRow("connected, going to sleep") << std::optional(connected) << false << power << suspending << none;
        QTest::newRow("connected, the kinds of connection changed")
            << std::optional(connected) << false << network << kinds << none;
        // A reconnect under way has the status connecting, so a wake-up or a network change in the
        // middle of it must not ask for a second one.
        QTest::newRow("already reconnecting, woken up")
            << std::optional(connecting) << true << power << resumed << none;
        QTest::newRow("already reconnecting, network changed")
            << std::optional(connecting) << true << network << underlay << none;
        QTest::newRow("connecting, woken up") << std::optional(connecting) << false << power << resumed << none;
        QTest::newRow("connecting, network changed")
            << std::optional(connecting) << false << network << underlay << none;
        QTest::newRow("disconnected, woken up") << std::optional(disconnected) << false << power << resumed << none;
        QTest::newRow("disconnected, network changed")
            << std::optional(disconnected) << false << network << underlay << none;
        QTest::newRow("disconnecting, network changed")
            << std::optional(disconnecting) << false << network << underlay << none;
        QTest::newRow("error, woken up") << std::optional(error) << false << power << resumed << none;
        // The empty optional makes the state function return no state at all, which has to be
        // handled apart from a disconnected one.
        QTest::newRow("no connection (signed out), woken up")
            << std::optional<vpn::VpnStatus>() << false << power << resumed << none;
    }

    void onlyAConnectionThatIsUpIsBroughtBack()
    {
        QFETCH(std::optional<vpn::VpnStatus>, status);
        QFETCH(bool, reconnecting);
        QFETCH(QString, channel);
        QFETCH(QString, event);
        QFETCH(QList<ReconnectReason>, reconnects);

        engine::PluginRegistry registry;
        // The list keeps each request in order, so a reconnect asked for twice fails the
        // comparison just as a missing one does.
        QList<ReconnectReason> asked;
        // The target stands in for the connection: state answers from the row's values, and
        // reconnect only notes the reason. It refers to asked by reference, so asked has to be
        // declared before it and before the triggers.
        const shell::ReconnectTarget target{
            .state = [status, reconnecting]() -> std::optional<vpn::VpnState> {
                if (!status) {
                    return std::nullopt;
                }
                vpn::VpnState state;
                state.status = *status;
                state.isReconnecting = reconnecting;
                return state;
            },
            .reconnect = [&asked](ReconnectReason reason) { asked.append(reason); },
        };
        // The triggers have to exist before the event is pushed in order to hear it. They are
        // declared after the registry whose channels they use, and so are destroyed before it.
        shell::ReconnectTriggers triggers(*registry.channel(QLatin1String(engine::channels::kPower)),
                                          *registry.channel(QLatin1String(engine::channels::kConnectivity)), target);

        registry.channel(channel)->pushEvent(event);

        // No event loop runs between the push and this comparison, so an expected reconnect must
        // have been asked for by the time pushEvent returns.
        QCOMPARE(asked, reconnects);
    }
};

QTEST_GUILESS_MAIN(ReconnectTriggersTest)
#include "tst_shell_reconnect_triggers.moc"
