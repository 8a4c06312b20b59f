/*
 * Checks the home page's logic without a screen: which requests a press or an auto-connect makes,
 * and which texts, announcements and signals follow from the connection's state. init() prepares a
 * local backend, a recorded connection and a recorder, but builds no view model, so a test first
 * writes the starting state and then calls page(). Later changes are written to the same two
 * objects and reported with changed() or a notifier. Requests come back in the connection's calls,
 * messages to the user in the recorder's shown. Table tests pair a _data function with the test of
 * the same name.
 */
#include "app/servers/home_controller.h"
#include "app/storage/preferences_store.h"
#include "app/vpn/home_screen_rules.h"
#include "app/vpn/home_view_model.h"
#include "support/log_capture.h"
#include "support/test_support.h"
#include "vpn/home_fixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using devbackend::CatalogueKind;
using testsupport::await;
using vpn::HomeViewModel;
using vpn::VpnStatus;
using Power = HomeViewModel::Power;
using Pill = HomeViewModel::Pill;

// Data table columns carry their values through QVariant, which needs these types declared. The
// empty optional is a case of its own in the tables: a state or connectivity not known yet, which
// differs from disconnected or offline.
Q_DECLARE_METATYPE(std::optional<vpn::VpnStatus>)
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<QDateTime>)

class HomeViewModelTest final : public QObject {
    Q_OBJECT

private:
    // One directory serves the whole run, while the fixture built on it is new for each test.
    QTemporaryDir m_dataDir;
    std::unique_ptr<testsupport::PanelFixture> m_fixture;
    std::shared_ptr<testsupport::RecordedConnection> m_connection;
    // Holds the answers the page asks for (autoConnect, profileReady, hasInternet) and collects
    // the messages it shows. The notifiers tell the page that an answer has changed; writing the
    // field alone does not.
    std::shared_ptr<testsupport::HomeRecorder> m_recorder;
    std::unique_ptr<HomeViewModel> m_home;

    // Looked up in the current fixture's graph at each call; the reference must not be kept past
    // cleanup().
    servers::HomeController &catalogue() { return servers::homeProvider(*m_fixture->graph); }

    // Builds the view model last, so what a test wrote to the connection and recorder beforehand
    // is the state the page opens with. Passing false leaves the catalogue unfetched, for the
    // loading state and for tests that do not look at locations. The returned reference is valid
    // until cleanup() or the next page().
    HomeViewModel &page(bool loadCatalogue = true)
    {
        if (loadCatalogue) {
            await(catalogue().fetchServers());
        }
        m_home = std::make_unique<HomeViewModel>(*m_fixture->graph, m_recorder->services(m_recorder, m_connection));
        return *m_home;
    }

    // Other fields that belong to the same change, such as errorMessage or isReconnecting, must be
    // written before this call, since changed() makes the page react to them together.
    void setStatus(std::optional<VpnStatus> status)
    {
        m_connection->status = status;
        m_connection->changed();
    }

private slots:
    void initTestCase() { QVERIFY(m_dataDir.isValid()); }

    void init()
    {
        m_fixture = std::make_unique<testsupport::PanelFixture>(m_dataDir.path());
        m_fixture->backend->server().setCatalogueBody(CatalogueKind::Shared, testsupport::homeCatalogue());
        // An empty dedicated list leaves the shared locations as the sole source of selections.
        m_fixture->backend->server().setCatalogueBody(CatalogueKind::Dedicated, R"({"status":true,"servers":[]})");
        m_connection = std::make_shared<testsupport::RecordedConnection>();
        m_recorder = std::make_shared<testsupport::HomeRecorder>();
    }

    void cleanup()
    {
        // The view model was given a reference to the fixture's graph, so it goes first.
        m_home.reset();
        m_fixture.reset();
    }

    void autoConnectDecision_data()
    {
        QTest::addColumn<bool>("autoConnect");
        QTest::addColumn<bool>("profileReady");
        QTest::addColumn<std::optional<VpnStatus>>("status");
        QTest::addColumn<bool>("selection");
        QTest::addColumn<QStringList>("calls");
        // False means the question stays open and may be decided later, as
        // autoConnectWaitsForTheProfile shows; true means it is settled, whether or not a connect
        // was started.
        QTest::addColumn<bool>("decided");

        const QStringList connects{QStringLiteral("connect 127.0.0.11 110")};
        QTest::newRow("off: decided, nothing")
            << false << true << std::optional(VpnStatus::disconnected) << true << QStringList{} << true;
        QTest::newRow("on, ready, selected: connects")
            << true << true << std::optional(VpnStatus::disconnected) << true << connects << true;
        QTest::newRow("on, profile not ready: stays open")
            << true << false << std::optional(VpnStatus::disconnected) << true << QStringList{} << false;
        // An existing connection settles the question as well: decided is true although no request
        // was made.
        QTest::newRow("on, already connected: nothing started")
            << true << true << std::optional(VpnStatus::connected) << true << QStringList{} << true;
        // An unknown state is not taken for disconnected. Connecting now could disturb a tunnel
        // that is already up but has not been reported yet.
        QTest::newRow("on, no VPN state yet: stays open")
            << true << true << std::optional<VpnStatus>() << true << QStringList{} << false;
        QTest::newRow("on, nothing selected: no message, stays open")
            << true << true << std::optional(VpnStatus::disconnected) << false << QStringList{} << false;
    }

    void autoConnectDecision()
    {
        QFETCH(bool, autoConnect);
        QFETCH(bool, profileReady);
        QFETCH(std::optional<VpnStatus>, status);
        QFETCH(bool, selection);
        QFETCH(QStringList, calls);
        QFETCH(bool, decided);

        m_recorder->autoConnect = autoConnect;
        m_recorder->profileReady = profileReady;
        m_connection->status = status;
        // Emptied before page() fetches, so there is nothing in the catalogue that could be
        // selected.
        if (!selection) {
            m_fixture->backend->server().setCatalogueBody(CatalogueKind::Shared, R"({"status":true,"servers":[]})");
        }
        HomeViewModel &home = page();
        if (selection) {
            catalogue().selectSharedLocation(0, 0);
        }
        // Awaited to the end, so the comparisons below see the finished decision and an empty
        // calls list really means that nothing was requested.
        await(home.decideAutoConnect(false));
        QCOMPARE(m_connection->calls, calls);
        QCOMPARE(home.autoConnectDecided(), decided);
        // Holds for every row: auto-connect does not bother the user with a message, even where a
        // press of the power button would, as with no selection.
        QVERIFY(m_recorder->shown.isEmpty());
    }

    void autoConnectWaitsForTheProfile()
    {
        m_recorder->autoConnect = true;
        m_recorder->profileReady = false;
        HomeViewModel &home = page();
        catalogue().selectSharedLocation(0, 0);
        // Runs the whole opening sequence, unlike autoConnectDecision, which calls the decision
        // directly: polling starts, the status is synced once, and then auto-connect is
        // considered.
        home.start();
        QTRY_VERIFY(m_connection->calls.contains(QStringLiteral("syncStatusOnce")));
        QTest::qWait(100); // past the 30 ms wait
        QVERIFY(!home.autoConnectDecided());
        QVERIFY(!m_connection->calls.contains(QStringLiteral("connect 127.0.0.11 110")));

        // The flag is set before the signal, because the page looks at the flag when it hears the
        // signal. In the other order it would still find the profile not ready.
        m_recorder->profileReady = true;
        emit m_recorder->profileNotifier.fired();
        QTRY_VERIFY(m_connection->calls.contains(QStringLiteral("connect 127.0.0.11 110")));
        QVERIFY(home.autoConnectDecided());
        // Polling has to be the very first request, ahead of the sync and the connect.
        QCOMPARE(m_connection->calls.first(), QStringLiteral("startStatusPolling"));
    }

    void powerButton_data()
    {
        QTest::addColumn<VpnStatus>("status");
        QTest::addColumn<std::optional<bool>>("internet");
        QTest::addColumn<int>("node"); // -1: nothing selected
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("shown");

        // The two offline texts differ because the situations do: one refuses a connect, the other
        // refuses to take down a tunnel that is up.
        const QString offlineConnect =
            QStringLiteral("notice Network Unavailable: Please connect to a network to connect the VPN");
        const QString offlineDisconnect = QStringLiteral(
            "notice Network Unavailable: Please connect to a stable network and reopen the app to disconnect the VPN.");
        // Connectivity that is not known yet does not hold back a connect; the offline row below,
        // with a definite false, does.
        QTest::newRow("connects the selection")
            << VpnStatus::disconnected << std::optional<bool>() << 0
            << QStringList{QStringLiteral("connect 127.0.0.11 110")} << QStringList{};
        QTest::newRow("error status connects too")
            << VpnStatus::error << std::optional(true) << 0 << QStringList{QStringLiteral("connect 127.0.0.11 110")}
            << QStringList{};
        QTest::newRow("offline") << VpnStatus::disconnected << std::optional(false) << 0 << QStringList{}
                                 << QStringList{offlineConnect};
        QTest::newRow("nothing selected") << VpnStatus::disconnected << std::optional(true) << -1 << QStringList{}
                                          << QStringList{QStringLiteral("message Please select a server first")};
        // Location 1 exists, but its one logged machine, id 210, has the role inactive. The user
        // gets a message and no connect is requested.
        QTest::newRow("no usable machine")
            << VpnStatus::disconnected << std::optional(true) << 1 << QStringList{}
            << QStringList{QStringLiteral("message No available server in this location. Please choose another.")};
        QTest::newRow("connected: disconnects") << VpnStatus::connected << std::optional(true) << 0
                                                << QStringList{QStringLiteral("disconnect")} << QStringList{};
        // There is no separate request for cancelling: a press while connecting sends the same
        // disconnect as a press while connected.
        QTest::newRow("connecting: abandons through disconnect")
            << VpnStatus::connecting << std::optional(true) << 0 << QStringList{QStringLiteral("disconnect")}
            << QStringList{};
        QTest::newRow("connected and offline: keeps the tunnel")
            << VpnStatus::connected << std::optional(false) << 0 << QStringList{} << QStringList{offlineDisconnect};
        // Neither a request nor a message: a second press while the tunnel is going down has no
        // effect.
        QTest::newRow("disconnecting: ignored")
            << VpnStatus::disconnecting << std::optional(true) << 0 << QStringList{} << QStringList{};
    }

    void powerButton()
    {
        QFETCH(VpnStatus, status);
        QFETCH(std::optional<bool>, internet);
        QFETCH(int, node);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, shown);

        m_connection->status = status;
        m_recorder->hasInternet = internet;
        HomeViewModel &home = page();
        if (node >= 0) {
            catalogue().selectSharedLocation(node, 0);
        } else {
            // A selection is made first and then taken away by fetching an empty list. The row
            // thus covers a location that vanishes from the catalogue, not just a page where none
            // was ever chosen.
            catalogue().selectSharedLocation(0, 0);
            m_fixture->backend->server().setCatalogueBody(CatalogueKind::Shared, R"({"status":true,"servers":[]})");
            await(catalogue().fetchServers(true));
        }
        // Capturing starts before the press, so the line that explains the refusal is caught.
        const testsupport::LogCapture log;
        home.press();
        // The request may be recorded after press() has returned, so the comparison is retried
        // until it matches.
        QTRY_COMPARE(m_connection->calls, calls);
        QCOMPARE(m_recorder->shown, shown);
        // The message on screen does not say why a location was refused; the log line does, with
        // the group and the status, role and health of the machine.
        if (node == 1) {
            QVERIFY2(log.lines().contains(QStringLiteral(
                         "No usable VPS in \"Brussels\" (vps_group=21): id=210 status=true role=inactive health=50")),
                     qPrintable(log.lines().join(QLatin1Char('\n'))));
        }
    }

    void screenTexts_data()
    {
        QTest::addColumn<VpnStatus>("status");
        QTest::addColumn<std::optional<QString>>("currentIp");
        QTest::addColumn<std::optional<bool>>("internet");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("powerName");

        QTest::newRow("connected: the machine's address and the time")
            << VpnStatus::connected << std::optional<QString>(QStringLiteral("198.51.100.1")) << std::optional(true)
            << "PROTECTED"
            << "Your IP: 127.0.0.11"
            << "Connected"
            << "01:02:05"
            << "Disconnect";
        QTest::newRow("disconnected with a known address")
            << VpnStatus::disconnected << std::optional<QString>(QStringLiteral("198.51.100.1")) << std::optional(true)
            << "UNPROTECTED"
            << "Your IP: 198.51.100.1"
            << "Not Connected"
            << "TAP TO CONNECT"
            << "Connect";
        QTest::newRow("address not known yet")
            << VpnStatus::disconnected << std::optional<QString>(QStringLiteral("Unknown")) << std::optional<bool>()
            << "UNPROTECTED"
            << "Your IP: Fetching IP..."
            << "Not Connected"
            << "TAP TO CONNECT"
            << "Connect";
        // Being offline hides the line altogether instead of showing the fetching text; an empty
        // string in this column stands for a hidden line.
        QTest::newRow("offline: no IP line")
            << VpnStatus::disconnected << std::optional<QString>() << std::optional(false) << "UNPROTECTED"
            << ""
            << "Not Connected"
            << "TAP TO CONNECT"
            << "Connect";
        // The button is already named "Disconnect" while connecting, since a press at this point
        // abandons the attempt. The detail is empty because neither "TAP TO CONNECT" nor a running
        // time would be true.
        QTest::newRow("connecting") << VpnStatus::connecting << std::optional<QString>(QStringLiteral("0.0.0.0"))
                                    << std::optional(true) << "UNPROTECTED"
                                    << "Your IP: Fetching IP..."
                                    << "CONNECTING"
                                    << ""
                                    << "Disconnect";
    }

    void screenTexts()
    {
        QFETCH(VpnStatus, status);
        QFETCH(std::optional<QString>, currentIp);
        QFETCH(std::optional<bool>, internet);
        QFETCH(QString, badge);
        QFETCH(QString, ip);
        QFETCH(QString, statusText);
        QFETCH(QString, detail);
        QFETCH(QString, powerName);

        m_connection->status = status;
        m_connection->currentIp = currentIp;
        // Server and time are set for every row, so the rows that are not connected also prove
        // that these values stay off the screen.
        m_connection->currentServer = QStringLiteral("127.0.0.11");
        m_connection->connectedTime = 3725s;
        m_recorder->hasInternet = internet;
        HomeViewModel &home = page();
        QCOMPARE(home.badgeText(), badge);
        QCOMPARE(home.ipText(), ip);
        // The text and the visibility of the line must agree: shown exactly when there is
        // something to show.
        QCOMPARE(home.ipShown(), !ip.isEmpty());
        QCOMPARE(home.statusText(), statusText);
        QCOMPARE(home.detailText(), detail);
        QCOMPARE(home.powerName(), powerName);
    }

    void blockedByTheKillSwitch_data()
    {
        QTest::addColumn<VpnStatus>("status");
        QTest::addColumn<std::optional<bool>>("internet");
        QTest::newRow("after a failed connect") << VpnStatus::disconnected << std::optional(true);
        QTest::newRow("a disconnect that could not lift it") << VpnStatus::error << std::optional(true);
        // The block itself can make the connectivity check fail. If a press were refused for being
        // offline, as a normal connect is, the user could not get out of the block.
        QTest::newRow("offline, as the block makes it") << VpnStatus::disconnected << std::optional(false);
    }

    // Not connected, and the power button lifts the block: no connect, no network check.
    void blockedByTheKillSwitch()
    {
        QFETCH(VpnStatus, status);
        QFETCH(std::optional<bool>, internet);
        m_connection->status = status;
        m_connection->isBlocking = true;
        m_recorder->hasInternet = internet;
        HomeViewModel &home = page();
        catalogue().selectSharedLocation(0, 0);
        // The status still says disconnected or error; isBlocking is what turns the badge, the
        // detail and the button's name around.
        QVERIFY(home.isBlocked());
        QVERIFY(!home.isProtected());
        QCOMPARE(home.badgeText(), QStringLiteral("BLOCKED"));
        QCOMPARE(home.statusText(), QStringLiteral("Not Connected"));
        QCOMPARE(home.detailText(), QStringLiteral("KILL SWITCH BLOCKING · TAP TO DISCONNECT"));
        QCOMPARE(home.powerName(), QStringLiteral("Disconnect"));
        home.press();
        // The whole list is compared, so a connect sent before or after the disconnect would fail
        // here. The empty shown list below rules out the offline notice.
        QTRY_COMPARE(m_connection->calls, QStringList{QStringLiteral("disconnect")});
        QCOMPARE(m_recorder->shown, QStringList{});

        // A connect running while the block holds shows the connect, not the block.
        setStatus(VpnStatus::connecting);
        QVERIFY(!home.isBlocked());
        QCOMPARE(home.badgeText(), QStringLiteral("UNPROTECTED"));
        QCOMPARE(home.statusText(), QStringLiteral("CONNECTING"));
    }

    // A connection being brought back is still the user's: the power button ends it.
    void reconnecting()
    {
        // The page opens on a working connection, so the loss that follows is a change it has to
        // announce.
        m_connection->status = VpnStatus::connected;
        m_connection->currentServer = QStringLiteral("127.0.0.11");
        HomeViewModel &home = page();
        QSignalSpy spoken(&home, &HomeViewModel::announcementChanged);

        // Set before the status, so one changed() delivers both. The status is plain connecting;
        // this flag alone turns "CONNECTING" into "RECONNECTING".
        m_connection->isReconnecting = true;
        setStatus(VpnStatus::connecting);
        QCOMPARE(home.statusText(), QStringLiteral("RECONNECTING"));
        // Compared by its beginning, because the line may carry a varying number of dots at the
        // end.
        QVERIFY(home.statusLine().startsWith(QLatin1String("RECONNECTING")));
        QCOMPARE(home.power(), Power::Connecting);
        QCOMPARE(home.powerName(), QStringLiteral("Disconnect"));
        QCOMPARE(home.detailText(), QString());
        QCOMPARE(home.announcement(), QStringLiteral("Connection lost. Reconnecting"));
        m_connection->changed();
        QCOMPARE(spoken.size(), 1); // said once, not on every change while it lasts

        home.press();
        QTRY_COMPARE(m_connection->calls, QStringList{QStringLiteral("disconnect")});

        // Cleared together with the return to connected, which is then announced as an ordinary
        // "Connected".
        m_connection->isReconnecting = false;
        setStatus(VpnStatus::connected);
        QCOMPARE(home.statusText(), QStringLiteral("Connected"));
        QCOMPARE(home.announcement(), QStringLiteral("Connected"));
    }

    void reconnectThatFailedIsAnnounced()
    {
        // The page opens in the middle of a reconnect, so the announcement must come from the step
        // out of it, without the page having seen the connection before.
        m_connection->status = VpnStatus::connecting;
        m_connection->isReconnecting = true;
        HomeViewModel &home = page(false);
        m_connection->isReconnecting = false;
        // The error is in place before the status changes. The announcement puts "Connection
        // failed: " in front of it and is spoken instead of a plain "Disconnected".
        m_connection->errorMessage = QStringLiteral("The connection was lost and could not be restored: No answer.");
        setStatus(VpnStatus::disconnected);
        QCOMPARE(home.statusText(), QStringLiteral("Not Connected"));
        QCOMPARE(home.announcement(),
                 QStringLiteral("Connection failed: The connection was lost and could not be restored: No answer."));
    }

    void signInWindow_data()
    {
        QTest::addColumn<VpnStatus>("status");
        QTest::addColumn<bool>("blocking");
        QTest::addColumn<std::optional<QDateTime>>("openUntil");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("text");
        // The row expects the text at whatever hour the test runs; the time is printed as hours
        // and minutes.
        const QDateTime afternoon(QDate::currentDate(), QTime(14, 35));
        const std::optional<QDateTime> closed;
        QTest::newRow("blocked: offered") << VpnStatus::disconnected << true << closed << true << "";
        // An error status still counts as not connected, so the offer stands as long as the block
        // does.
        QTest::newRow("blocked after a failed disconnect: offered") << VpnStatus::error << true << closed << true << "";
        // An open window withdraws the offer and shows its end instead, so offered is false here
        // although blocking is true.
        QTest::newRow("window open: says until when") << VpnStatus::disconnected << true << std::optional(afternoon)
                                                      << false << "Kill switch paused for network sign-in until 14:35";
        QTest::newRow("not blocked: nothing to lift") << VpnStatus::disconnected << false << closed << false << "";
        // During a connect the block is not what the page shows, so the sign-in offer goes away as
        // well, in line with blockedByTheKillSwitch.
        QTest::newRow("a connect running under the block") << VpnStatus::connecting << true << closed << false << "";
        QTest::newRow("connected") << VpnStatus::connected << false << closed << false << "";
    }

    void signInWindow()
    {
        QFETCH(VpnStatus, status);
        QFETCH(bool, blocking);
        QFETCH(std::optional<QDateTime>, openUntil);
        QFETCH(bool, offered);
        QFETCH(QString, text);
        m_connection->status = status;
        m_connection->isBlocking = blocking;
        m_connection->signInOpenUntil = openUntil;
        HomeViewModel &home = page();
        QCOMPARE(home.signInOffered(), offered);
        QCOMPARE(home.signInText(), text);
        QVERIFY(home.signInQuestion().contains(QLatin1String("5 minutes")));

        // Confirmed in the dialog: the block is lifted only where it was offered.
        home.openForSignIn();
        // Where nothing was offered there is no event to wait for, so a short fixed wait gives a
        // wrong request time to turn up before the list is checked.
        QTest::qWait(10);
        QCOMPARE(m_connection->calls.contains(QStringLiteral("openForSignIn")), offered);
    }

    // The IP line goes when the connectivity check loses the internet, and comes back.
    void aConnectivityChangeRedrawsTheIpLine()
    {
        m_connection->status = VpnStatus::disconnected;
        m_connection->currentIp = QStringLiteral("198.51.100.7");
        m_recorder->hasInternet = true;
        HomeViewModel &home = page();
        // Attached after page(), so signals from building the view model are not counted and the
        // sizes below start from zero.
        QSignalSpy redrawn(&home, &HomeViewModel::viewChanged);
        QVERIFY(home.ipShown());

        m_recorder->hasInternet = false;
        emit m_recorder->internetNotifier.fired();
        // Checked without waiting: the redraw happens while the notifier fires, and once per
        // notification.
        QCOMPARE(redrawn.size(), 1);
        QVERIFY(!home.ipShown());
        m_recorder->hasInternet = true;
        emit m_recorder->internetNotifier.fired();
        QCOMPARE(redrawn.size(), 2);
        // The address was kept while the line was hidden; coming back online needs no new lookup
        // to show it.
        QCOMPARE(home.ipText(), QStringLiteral("Your IP: 198.51.100.7"));
    }

    void connectingDotsCycle()
    {
        m_connection->status = VpnStatus::disconnected;
        HomeViewModel &home = page();
        // The page starts out disconnected, so the ticks counted here belong to the connecting
        // state set next.
        QSignalSpy dots(&home, &HomeViewModel::connectingDotsChanged);
        setStatus(VpnStatus::connecting);
        QCOMPARE(home.power(), Power::Connecting);
        // Six changes are more than one full round of the four values 0 to 3, so a counter that
        // failed to wrap would have left the range by now.
        QTRY_VERIFY(dots.size() >= 6);
        QList<int> seen;
        for (int i = 0; i < 6; ++i) {
            QTest::qWait(1);
            seen.append(home.connectingDots());
        }
        // The samples are taken at loose moments, so their range is checked and not their order.
        QVERIFY(std::all_of(seen.begin(), seen.end(), [](int d) { return d >= 0 && d <= 3; }));
        setStatus(VpnStatus::connected);
        // The count is taken after the status has changed and must stand still for 80 ms: the dots
        // stop with the connecting state and do not go on emitting signals in the background.
        const qsizetype after = dots.size();
        QTest::qWait(80);
        QCOMPARE(dots.size(), after);
    }

    void locationPill_data()
    {
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("fastest");
        QTest::addColumn<VpnStatus>("status");
        QTest::addColumn<QString>("currentServer");
        QTest::addColumn<Pill>("kind");
        QTest::addColumn<QString>("text");

        // With loaded false the catalogue is never fetched, which is what keeps the pill in its
        // loading state.
        QTest::newRow("loading") << false << false << VpnStatus::disconnected << QString() << Pill::Loading
                                 << QString();
        // The pill names the choice and not the location behind it.
        QTest::newRow("fastest") << true << true << VpnStatus::disconnected << QString() << Pill::Fastest
                                 << "Fastest Location";
        QTest::newRow("the selection") << true << false << VpnStatus::disconnected << QString() << Pill::Location
                                       << "Belgium";
        // Belgium is selected here as in the row above, but the tunnel's address belongs to
        // Austria. While connected, the tunnel decides.
        QTest::newRow("connected: where the tunnel goes")
            << true << false << VpnStatus::connected << "127.0.0.11" << Pill::Location << "Austria";
        QTest::newRow("connected somewhere unknown")
            << true << false << VpnStatus::connected << "192.0.2.9" << Pill::NoLocation << "Select Location";
    }

    void locationPill()
    {
        QFETCH(bool, loaded);
        QFETCH(bool, fastest);
        QFETCH(VpnStatus, status);
        QFETCH(QString, currentServer);
        QFETCH(Pill, kind);
        QFETCH(QString, text);

        m_connection->status = status;
        m_connection->currentServer = currentServer;
        HomeViewModel &home = page(loaded);
        if (loaded) {
            if (fastest) {
                catalogue().selectFastest();
            } else {
                catalogue().selectSharedLocation(1, 0);
            }
        }
        QCOMPARE(home.pillKind(), kind);
        // The loading pill's text is left unchecked; its kind is what matters.
        if (kind != Pill::Loading) {
            QCOMPARE(home.pillText(), text);
        }
    }

    void loadErrorInThePill()
    {
        // Pinned before page(), which does the fetch. The server's own "down" does not reach the
        // pill; the user reads a general sentence instead.
        m_fixture->backend->server().pin("GET", "/api/servers",
                                         devbackend::CannedResponse::json(500, R"({"message":"down"})"));
        HomeViewModel &home = page();
        QCOMPARE(home.pillKind(), Pill::Error);
        QCOMPARE(home.pillText(),
                 QStringLiteral("Error: Could not reach the server. Check your connection and try again."));
    }

    void elapsedText_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00:00";
        QTest::newRow("3725 s") << qint64(3725) << "01:02:05";
        // 360005 s is 100 × 3600 + 5. Hours are not folded into days, and the field grows to three
        // digits.
        QTest::newRow("100 h 5 s") << qint64(360005) << "100:00:05";
        // If the system clock is set back, the start can lie in the future; the negative time is
        // shown as zero.
        QTest::newRow("clock set back") << qint64(-4) << "00:00:00";
    }

    void elapsedText()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(vpn::home::elapsedText(std::chrono::seconds(seconds)), text);
    }

    void statusLineCarriesTheConnectingDots()
    {
        m_connection->status = VpnStatus::connecting;
        HomeViewModel &home = page();
        QSignalSpy lines(&home, &HomeViewModel::statusLineChanged);
        // Waiting for two changes makes sure the line really moves with the dots, and is not just
        // right when the page opens.
        QTRY_VERIFY(lines.size() >= 2);
        // Both sides are read without returning to the event loop, so the dots cannot advance
        // between them. With two dots the line reads "CONNECTING..".
        QCOMPARE(home.statusLine(), QStringLiteral("CONNECTING") + QString(home.connectingDots(), QLatin1Char('.')));
        // The plain text stays without dots for uses that need a steady wording.
        QCOMPARE(home.statusText(), QStringLiteral("CONNECTING"));
        setStatus(VpnStatus::connected);
        QCOMPARE(home.statusLine(), QStringLiteral("Connected"));
        QCOMPARE(vpn::home::statusLine(QStringLiteral("CONNECTING"), true, 3), QStringLiteral("CONNECTING..."));
        // Outside of connecting the dot count is ignored, so a 2 left over from an earlier attempt
        // adds nothing.
        QCOMPARE(vpn::home::statusLine(QStringLiteral("Not Connected"), false, 2), QStringLiteral("Not Connected"));
    }

    void compactIsDecidedByTheWindow_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<bool>("compact");
        QTest::newRow("the fixed window") << 1000 << false;
        QTest::newRow("exactly 380") << 380 << false;
        QTest::newRow("379") << 379 << true;
        QTest::newRow("a phone-sized window") << 360 << true;
        // Zero means that no width is known. It is below 380 but must not count as compact, or the
        // page would open in small sizes and then jump.
        QTest::newRow("no window yet") << 0 << false;
    }

    void compactIsDecidedByTheWindow()
    {
        QFETCH(int, windowWidth);
        QFETCH(bool, compact);
        HomeViewModel &home = page(false);
        QSignalSpy changes(&home, &HomeViewModel::compactChanged);
        home.setWindowWidth(windowWidth);
        QCOMPARE(home.compact(), compact);
        // The page starts out not compact, so a width that leaves it so must not emit the signal;
        // 379 and 360 emit it once.
        QCOMPARE(changes.size(), compact ? 1 : 0);
        // The rule as a free function and the view model must give the same answer at each width.
        QCOMPARE(vpn::home::isCompactWindow(windowWidth), compact);
    }

    void announcements_data()
    {
        QTest::addColumn<std::optional<VpnStatus>>("before");
        QTest::addColumn<VpnStatus>("after");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<bool>("blocking");
        QTest::addColumn<QString>("announced");
        const std::optional<QString> none;
        // The "Exception: " prefix is dropped before the text is spoken, as the failed connect row
        // shows.
        const std::optional<QString> failure(QStringLiteral("Exception: Connection timed out."));
        QTest::newRow("connected") << std::optional(VpnStatus::connecting) << VpnStatus::connected << none << false
                                   << "Connected";
        // The page opens before any state is known, so the first state to arrive is news and is
        // spoken.
        QTest::newRow("state arrives connected")
            << std::optional<VpnStatus>() << VpnStatus::connected << none << false << "Connected";
        QTest::newRow("disconnected") << std::optional(VpnStatus::connected) << VpnStatus::disconnected << none << false
                                      << "Disconnected";
        QTest::newRow("failed connect") << std::optional(VpnStatus::connecting) << VpnStatus::disconnected << failure
                                        << false << "Connection failed: Connection timed out.";
        QTest::newRow("connecting says nothing")
            << std::optional(VpnStatus::disconnected) << VpnStatus::connecting << none << false << "";
        // An error holding just a space suppresses the announcement entirely: neither "Connection
        // failed: " with nothing after it nor a plain "Disconnected" is spoken.
        QTest::newRow("a blank error says nothing") << std::optional(VpnStatus::connecting) << VpnStatus::disconnected
                                                    << std::optional(QStringLiteral(" ")) << false << "";
        // The block takes the place of "Disconnected", because the user has no network at all and
        // needs to know why.
        QTest::newRow("blocked by the kill switch") << std::optional(VpnStatus::connecting) << VpnStatus::disconnected
                                                    << none << true << "Blocked by the kill switch: not connected";
    }

    void announcements()
    {
        QFETCH(std::optional<VpnStatus>, before);
        QFETCH(VpnStatus, after);
        QFETCH(std::optional<QString>, error);
        QFETCH(bool, blocking);
        QFETCH(QString, announced);
        m_connection->status = before;
        HomeViewModel &home = page(false);
        QSignalSpy spoken(&home, &HomeViewModel::announcementChanged);
        // Error and block are written first, so the one changed() inside setStatus() finds the
        // complete picture.
        m_connection->errorMessage = error;
        m_connection->isBlocking = blocking;
        setStatus(after);
        QCOMPARE(home.announcement(), announced);
        // The signal is counted along with the text: a silent row must not emit at all, since
        // listeners speak on the signal.
        QCOMPARE(spoken.size(), announced.isEmpty() ? 0 : 1);
        // The same state again is no news.
        m_connection->changed();
        QCOMPARE(spoken.size(), announced.isEmpty() ? 0 : 1);
    }

    void theStateBeforeThePageOpenedIsNotAnnounced()
    {
        // Unlike the "state arrives connected" row above, the state is already known when the page
        // is built, so it serves as the starting point and is not spoken. The first change after
        // it is.
        m_connection->status = VpnStatus::connected;
        HomeViewModel &home = page(false);
        QCOMPARE(home.announcement(), QString());
        setStatus(VpnStatus::disconnected);
        QCOMPARE(home.announcement(), QStringLiteral("Disconnected"));
    }

    void pillNameSaysWhatThePillShows()
    {
        HomeViewModel &home = page();
        catalogue().selectSharedLocation(1, 0);
        // Retried, since the pill may take up the new selection a little after the call. The name
        // is what a screen reader gets, so it has to follow both changes.
        QTRY_COMPARE(home.pillName(), QStringLiteral("Belgium"));
        catalogue().selectSharedLocation(0, 0);
        QTRY_COMPARE(home.pillName(), QStringLiteral("Austria"));
        QCOMPARE(home.pillKind(), Pill::Location);
    }
};

// No window is created here, so a core application is enough; it supplies the event loop that the
// waits, timers and backend replies run on.
QTEST_GUILESS_MAIN(HomeViewModelTest)
#include "tst_home_view_model.moc"
