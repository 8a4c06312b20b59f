// What the desktop says about the connection: the notifications for each change (by state
// change, whether the window is in front and whether the person caused it), who caused a change,
// the tray's tooltip and the status word the command line shows.
#include "app/shell/connection_notifications.h"
#include "app/shell/connection_view.h"

#include <QTest>

using shell::ConnectionView;
using shell::DesktopNotification;
using Notification = std::optional<DesktopNotification>;
using View = std::optional<ConnectionView>;

// View and Notification are std::optional types, and both travel through the test tables, where
// addColumn and QFETCH keep values in QVariant. That needs them known to the meta-type system
// before the first table is built.
Q_DECLARE_METATYPE(View)
Q_DECLARE_METATYPE(Notification)

namespace {

// Every state built here carries the location Paris, even a disconnected one, so a row that needs
// an unknown location copies a state and resets the field. The defaults give a plain state: not
// reconnecting, no error, not blocking.
ConnectionView view(vpn::VpnStatus status, bool reconnecting = false, std::optional<QString> error = std::nullopt,
                    bool blocking = false)
{
    return ConnectionView{.status = status,
                          .isReconnecting = reconnecting,
                          .isBlocking = blocking,
                          .location = QStringLiteral("Paris"),
                          .errorMessage = std::move(error)};
}

const ConnectionView kConnected = view(vpn::VpnStatus::connected);
const ConnectionView kConnecting = view(vpn::VpnStatus::connecting);
// A reconnect has no status of its own: it is connecting with isReconnecting set, and that flag is
// all that separates it from kConnecting.
const ConnectionView kReconnecting = view(vpn::VpnStatus::connecting, true);
const ConnectionView kDisconnected = view(vpn::VpnStatus::disconnected);
// The text carries the "Exception: " prefix on purpose: the expected notifications below show the
// same sentence without it, so the rows also check that the prefix is cut off.
const QString kGaveUp = QStringLiteral("Exception: No server answered in time. Try another location.");
// This differs from kDisconnected only in its error message. It must stay below kGaveUp, because
// these objects are initialised in the order in which they are written.
const ConnectionView kFailed = view(vpn::VpnStatus::disconnected, false, kGaveUp);

Notification says(const QString &title, const QString &message)
{
    return DesktopNotification{.title = title, .message = message};
}

// An empty optional stands for "no notification is shown", which is a result of its own and not
// the same as one with empty texts.
const Notification kNothing;
const Notification kLost = says(QStringLiteral("Connection lost — reconnecting…"),
                                QStringLiteral("Zembrel VPN is bringing the connection back to Paris."));
// The word "again" in both texts tells a finished reconnect from a connection the person asked
// for, which expects kConnectedElsewhere instead.
const Notification kBack =
    says(QStringLiteral("Connected again to Paris"), QStringLiteral("Your connection is protected again."));
const Notification kConnectedElsewhere =
    says(QStringLiteral("Connected to Paris"), QStringLiteral("Your connection is protected."));
const Notification kDisconnectedElsewhere =
    says(QStringLiteral("Disconnected"), QStringLiteral("The VPN connection has ended."));

} // namespace

class ConnectionNotificationsTest final : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the state before, the state after and the two flags, then the notification
    // expected. byUser is set by hand and not taken from changeCausedByUser, so the two functions
    // are checked apart from each other.
    void notificationForEachChange_data()
    {
        QTest::addColumn<View>("previous");
        QTest::addColumn<ConnectionView>("next");
        QTest::addColumn<bool>("windowInFront");
        QTest::addColumn<bool>("byUser");
        QTest::addColumn<Notification>("expected");

        // gaveUp and dropped share their message, and the state before decides the title: from
        // kReconnecting to kFailed it is "Could not reconnect", from kConnected to kFailed it is
        // "Connection lost".
        const Notification gaveUp = says(QStringLiteral("Could not reconnect"),
                                         QStringLiteral("No server answered in time. Try another location."));
        const Notification dropped = says(QStringLiteral("Connection lost"),
                                          QStringLiteral("No server answered in time. Try another location."));
        const Notification droppedSilently =
            says(QStringLiteral("Connection lost"), QStringLiteral("The VPN connection has ended."));
        // With the location cleared, the message has to end in "bringing the connection back." and
        // leave out "to Paris".
        ConnectionView nowhere = kReconnecting;
        nowhere.location.reset();

        // The connection's own doing is told whatever the window shows.
        for (const bool inFront : {false, true}) {
            // The window's state goes into the row name so that the two passes of the loop do not
            // produce rows of the same name.
            const char *window = inFront ? "window in front" : "window hidden";
            QTest::addRow("connected → reconnecting, %s", window)
                << View(kConnected) << kReconnecting << inFront << false << kLost;
            QTest::addRow("reconnecting → connected, %s", window)
                << View(kReconnecting) << kConnected << inFront << false << kBack;
            QTest::addRow("reconnecting → gave up, %s", window)
                << View(kReconnecting) << kFailed << inFront << false << gaveUp;
            QTest::addRow("connected → dropped with a reason, %s", window)
                << View(kConnected) << kFailed << inFront << false << dropped;
            // changeCausedByUser answers true for this same pair of states, so the row passes
            // false itself to reach the text for a drop without a reason.
            QTest::addRow("connected → dropped without a reason, %s", window)
                << View(kConnected) << kDisconnected << inFront << false << droppedSilently;
        }
        QTest::newRow("reconnecting without a known location")
            << View(kConnected) << nowhere << false << false
            << says(QStringLiteral("Connection lost — reconnecting…"),
                    QStringLiteral("Zembrel VPN is bringing the connection back."));

        // The person's own changes only when they made them elsewhere.
        QTest::newRow("user disconnects in the window")
            << View(kConnected) << kDisconnected << true << true << kNothing;
        // The states match those of the drop without a reason above. Only byUser differs, and it
        // turns "Connection lost" into "Disconnected".
        QTest::newRow("user disconnects elsewhere")
            << View(kConnected) << kDisconnected << false << true << kDisconnectedElsewhere;
        QTest::newRow("user stops a reconnect in the window")
            << View(kReconnecting) << kDisconnected << true << true << kNothing;
        QTest::newRow("user stops a reconnect elsewhere")
            << View(kReconnecting) << kDisconnected << false << true << kDisconnectedElsewhere;
        QTest::newRow("user connects in the window") << View(kConnecting) << kConnected << true << true << kNothing;
        QTest::newRow("user connects elsewhere")
            << View(kConnecting) << kConnected << false << true << kConnectedElsewhere;
        // Moving to another location first leaves the old one, from connected to connecting. That
        // step stays silent, while the arrival, from connecting to connected, is the one told, as
        // in the row above.
        QTest::newRow("user moves elsewhere, leaving") << View(kConnected) << kConnecting << false << true << kNothing;

        // Changes that say nothing new.
        QTest::newRow("first state") << View() << kConnected << false << true << kNothing;
        // Equal states before and after must stay silent, or each refresh of an unchanged
        // connection would raise a notification.
        QTest::newRow("connected, ticking") << View(kConnected) << kConnected << false << false << kNothing;
        QTest::newRow("reconnecting, still") << View(kReconnecting) << kReconnecting << false << false << kNothing;
        // A first connect that fails is silent here, although the same end after a reconnect gives
        // "Could not reconnect".
        QTest::newRow("a connect that fails") << View(kConnecting) << kFailed << false << false << kNothing;
        // Only isBlocking changes between the two states, and that alone is not announced.
        QTest::newRow("disconnected, blocked now")
            << View(kDisconnected) << view(vpn::VpnStatus::disconnected, false, std::nullopt, true) << false << false
            << kNothing;
    }

    void notificationForEachChange()
    {
        QFETCH(View, previous);
        QFETCH(ConnectionView, next);
        QFETCH(bool, windowInFront);
        QFETCH(bool, byUser);
        QFETCH(Notification, expected);

        // Presence is compared first. QCOMPARE leaves the test function when it fails, so inside
        // the branch below actual is known to hold a value and may be dereferenced.
        const Notification actual = shell::notificationFor(previous, next, windowInFront, byUser);
        QCOMPARE(actual.has_value(), expected.has_value());
        if (expected) {
            QCOMPARE(actual->title, expected->title);
            QCOMPARE(actual->message, expected->message);
        }
    }

    // The cause is worked out from the two states alone. Ending in disconnected without an error
    // counts as the person's doing, while the same end with a new error, or a step into or out of
    // a reconnect that succeeds, does not.
    void whoCausedTheChange_data()
    {
        QTest::addColumn<View>("previous");
        QTest::addColumn<ConnectionView>("next");
        QTest::addColumn<bool>("byUser");

        // This is a disconnect that ended in the error status with a message, so although the
        // person may have started it, the change to it must not count as theirs.
        const ConnectionView stuckBlock =
            view(vpn::VpnStatus::error, false, QStringLiteral("The block stays until the helper runs again."));
        QTest::newRow("power button while connected") << View(kConnected) << kDisconnected << true;
        QTest::newRow("power button during a reconnect") << View(kReconnecting) << kDisconnected << true;
        QTest::newRow("a connect asked for") << View(kDisconnected) << kConnecting << true;
        QTest::newRow("its end") << View(kConnecting) << kConnected << true;
        QTest::newRow("a reconnect starting") << View(kConnected) << kReconnecting << false;
        QTest::newRow("a reconnect succeeding") << View(kReconnecting) << kConnected << false;
        QTest::newRow("a reconnect giving up") << View(kReconnecting) << kFailed << false;
        QTest::newRow("a drop with a reason") << View(kConnected) << kFailed << false;
        QTest::newRow("a disconnect that fails") << View(kConnected) << stuckBlock << false;
        // Both states hold the same error. An error counts against the person only when it is new,
        // so this pair answers true, while kConnected to kFailed answers false.
        QTest::newRow("an old failure is no new one") << View(kFailed) << kFailed << true;
    }

    void whoCausedTheChange()
    {
        QFETCH(View, previous);
        QFETCH(ConnectionView, next);
        QFETCH(bool, byUser);
        QCOMPARE(shell::changeCausedByUser(previous, next), byUser);
    }

    void theTooltipFollowsTheState_data()
    {
        QTest::addColumn<View>("state");
        QTest::addColumn<QString>("tooltip");
        // This copy is connected but has no location, so the tooltip must stop after "connected"
        // and not end in a dangling "to".
        ConnectionView anywhere = kConnected;
        anywhere.location.reset();
        // With no state at all the tooltip is the bare program name, which keeps "not known yet"
        // apart from "not connected".
        QTest::newRow("not known yet") << View() << QStringLiteral("Zembrel VPN");
        QTest::newRow("connected") << View(kConnected) << QStringLiteral("Zembrel VPN — connected to Paris");
        QTest::newRow("connected, location unknown") << View(anywhere) << QStringLiteral("Zembrel VPN — connected");
        QTest::newRow("reconnecting") << View(kReconnecting) << QStringLiteral("Zembrel VPN — reconnecting…");
        QTest::newRow("connecting") << View(kConnecting) << QStringLiteral("Zembrel VPN — connecting…");
        QTest::newRow("disconnected") << View(kDisconnected) << QStringLiteral("Zembrel VPN — not connected");
        // The error text stays out of the tooltip: a failed connection reads the same as one that
        // is simply disconnected.
        QTest::newRow("failed") << View(kFailed) << QStringLiteral("Zembrel VPN — not connected");
        // This state is disconnected, has an error and is blocking all at once. The block has to
        // win over the other two.
        QTest::newRow("blocked by the kill switch") << View(view(vpn::VpnStatus::disconnected, false, kGaveUp, true))
                                                    << QStringLiteral("Zembrel VPN — blocked by the kill switch");
    }

    void theTooltipFollowsTheState()
    {
        QFETCH(View, state);
        QFETCH(QString, tooltip);
        QCOMPARE(shell::trayToolTipFor(state), tooltip);
    }

    void theStatusWordCountsAReconnectAsItsOwn_data()
    {
        QTest::addColumn<vpn::VpnStatus>("status");
        QTest::addColumn<bool>("reconnecting");
        QTest::addColumn<QString>("word");
        QTest::newRow("connected") << vpn::VpnStatus::connected << false << QStringLiteral("connected");
        QTest::newRow("connecting") << vpn::VpnStatus::connecting << false << QStringLiteral("connecting");
        // The status is connecting, as in the row before last, yet the flag changes the word to
        // "reconnecting".
        QTest::newRow("reconnecting") << vpn::VpnStatus::connecting << true << QStringLiteral("reconnecting");
        QTest::newRow("disconnected") << vpn::VpnStatus::disconnected << false << QStringLiteral("disconnected");
    }

    void theStatusWordCountsAReconnectAsItsOwn()
    {
        QFETCH(vpn::VpnStatus, status);
        QFETCH(bool, reconnecting);
        QFETCH(QString, word);
        // Only the two fields that vary in the table are set, and the rest of the state keeps its
        // defaults.
        vpn::VpnState state;
        state.status = status;
        state.isReconnecting = reconnecting;
        QCOMPARE(shell::connectionStatusName(state), word);
    }
};

// The checks work on plain values, so the test runs with a core application and needs no display.
QTEST_GUILESS_MAIN(ConnectionNotificationsTest)
#include "tst_shell_notifications.moc"
