/*
 * Builds the QML HomeScreen in a shown window and drives it as a user would, through clicks and
 * accessible names. init() sets up a canned catalogue, a recorded connection and a recorder, puts
 * them in the state graph and selects the first location; load() then creates the screen at a
 * chosen size. From there a test writes fields of the recorded connection, calls changed(), and
 * reads the result from items found by name. load() must come after init(), because the screen is
 * built on the graph and selection prepared there.
 */
#include "app/servers/home_controller.h"
#include "app/servers/network_image_provider.h"
#include "app/storage/preferences_store.h"
#include "app/ui/qml_graph.h"
#include "app/vpn/home_screen_services.h"
#include "engine/plugin_registry.h"
#include "support/quick_helpers.h"
#include "support/test_support.h"
#include "vpn/home_fixture.h"

#include <QFont>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using devbackend::CatalogueKind;
using testsupport::accessibleName;
using testsupport::await;
using testsupport::click;
using testsupport::findItem;

class HomeScreenSmokeTest final : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dataDir;
    std::unique_ptr<testsupport::PanelFixture> m_fixture;
    // Stands in for the VPN: the page's requests land in calls as text, and the state the page
    // reads is written here by the tests. A written field reaches the screen once changed() is
    // called.
    std::shared_ptr<testsupport::RecordedConnection> m_connection;
    std::shared_ptr<testsupport::HomeRecorder> m_recorder;
    std::unique_ptr<ui::QmlGraph> m_qmlGraph;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQuickItem> m_screen;

    QQuickItem *item(const QString &name) { return findItem(m_screen.get(), name); }

    void load(int width) { load(width, width); }

    // The window and the page get separate widths, so a test can tell which of the two the layout
    // follows. The height is 700 for both.
    void load(int windowWidth, int width)
    {
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Installed before the component is created, so that images requested while the screen is
        // being built already go through it.
        servers::installNetworkImages(*m_engine, {.cacheDirectory = m_dataDir.path() + QStringLiteral("/images")});
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(windowWidth, 700);
        QQmlComponent component(m_engine.get());
        component.setData(
            QStringLiteral("import Zembrel.App\nHomeScreen { width: %1; height: 700 }").arg(width).toUtf8(), QUrl());
        m_screen.reset(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(m_screen, qPrintable(component.errorString()));
        // create() returns an item without a visual parent, and it would not be drawn or clickable
        // until it hangs under the window's content item. This does not transfer ownership:
        // m_screen still deletes it.
        m_screen->setParentItem(m_window->contentItem());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dataDir.isValid());
        // Qt leaves accessibility inactive until a client asks for it; the tests read roles and
        // names through it, so it is switched on by hand.
        QAccessible::setActive(true);
    }

    void init()
    {
        m_fixture = std::make_unique<testsupport::PanelFixture>(m_dataDir.path());
        m_fixture->backend->server().setCatalogueBody(CatalogueKind::Shared, testsupport::homeCatalogue());
        m_fixture->backend->server().setCatalogueBody(CatalogueKind::Dedicated, R"({"status":true,"servers":[]})");
        m_connection = std::make_shared<testsupport::RecordedConnection>();
        m_recorder = std::make_shared<testsupport::HomeRecorder>();
        // The factory captures this and reads m_recorder and m_connection when it runs, so both
        // have to be set before this point.
        m_fixture->graph->overrideWith<vpn::HomeScreenEnvironment>([this](core::StateGraph &) {
            return std::make_unique<vpn::HomeScreenEnvironment>(m_recorder->services(m_recorder, m_connection));
        });
        m_qmlGraph = std::make_unique<ui::QmlGraph>(*m_fixture->graph);
        await(servers::homeProvider(*m_fixture->graph).fetchServers());
        servers::homeProvider(*m_fixture->graph).selectSharedLocation(0, 0);
    }

    void cleanup()
    {
        // Users go before what they use: the screen before its window and engine, and the QML
        // graph before the fixture whose state graph it refers to.
        m_screen.reset();
        m_window.reset();
        m_engine.reset();
        m_qmlGraph.reset();
        m_fixture.reset();
    }

    void powerButtonConnectsAndIsNamedByState_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 500;
        QTest::newRow("compact") << 360;
    }

    void powerButtonConnectsAndIsNamedByState()
    {
        QFETCH(int, width);
        load(width);
        QQuickItem *power = item(QStringLiteral("powerButton"));
        QVERIFY(power);
        // 360 is below the 380 limit and gives 130; 500 gives 160.
        QCOMPARE(power->width(), width < 380 ? 130.0 : 160.0);
        QCOMPARE(testsupport::accessibleRole(power), QAccessible::Button);
        QCOMPARE(accessibleName(power), QStringLiteral("Connect"));
        QCOMPARE(accessibleName(item(QStringLiteral("protectionBadge"))), QStringLiteral("UNPROTECTED"));
        QCOMPARE(accessibleName(item(QStringLiteral("locationPill"))), QStringLiteral("Austria"));

        click(power);
        QTRY_VERIFY(m_connection->calls.contains(QStringLiteral("connect 127.0.0.11 110")));

        // The test plays the outcome of the connect itself, then has the page read it again.
        m_connection->status = vpn::VpnStatus::connected;
        m_connection->currentServer = QStringLiteral("127.0.0.11");
        m_connection->changed();
        QCOMPARE(accessibleName(power), QStringLiteral("Disconnect"));
        QCOMPARE(accessibleName(item(QStringLiteral("protectionBadge"))), QStringLiteral("PROTECTED"));
        QCOMPARE(accessibleName(item(QStringLiteral("statusText"))), QStringLiteral("Connected"));
        QCOMPARE(accessibleName(item(QStringLiteral("ipLine"))), QStringLiteral("Your IP: 127.0.0.11"));
        click(power);
        QTRY_VERIFY(m_connection->calls.contains(QStringLiteral("disconnect")));

        m_connection->status = vpn::VpnStatus::disconnecting;
        m_connection->changed();
        QVERIFY(!power->isEnabled());
    }

    // The window's width decides, not the page's: at the fixed window the page is only half
    // of it and still takes the full sizes.
    void compactFollowsTheWindowNotThePage_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("pageWidth");
        QTest::addColumn<qreal>("diameter");
        QTest::addColumn<int>("statusSize");
        QTest::newRow("narrow page in the fixed window") << 1000 << 370 << qreal(160) << 28;
        QTest::newRow("compact window") << 360 << 360 << qreal(130) << 20;
        // 380 is the first width that counts as full size, so the limit is "below 380", not "380
        // or less".
        QTest::newRow("window of exactly 380") << 380 << 380 << qreal(160) << 28;
    }

    void compactFollowsTheWindowNotThePage()
    {
        QFETCH(int, windowWidth);
        QFETCH(int, pageWidth);
        QFETCH(qreal, diameter);
        QFETCH(int, statusSize);
        load(windowWidth, pageWidth);
        QCOMPARE(item(QStringLiteral("powerButton"))->width(), diameter);
        QCOMPARE(item(QStringLiteral("statusText"))->property("font").value<QFont>().pixelSize(), statusSize);
        // Crosses the limit in the other direction by resizing the window alone: 1000 becomes 360
        // and the button shrinks to 130, 360 becomes 1000 and it grows to 160.
        m_window->resize(windowWidth < 380 ? 1000 : 360, 700);
        QTRY_COMPARE(item(QStringLiteral("powerButton"))->width(), diameter == 160 ? 130.0 : 160.0);
    }

    // From "Not Connected" through connecting to connected, offline and back, with the
    // texts around it changing size, the power button stays where it is.
    void powerButtonStaysPut()
    {
        load(390);
        QQuickItem *power = item(QStringLiteral("powerButton"));
        // Measured in scene coordinates, so a shift of a surrounding layout shows up as well as a
        // move of the button itself.
        const auto centre = [power] { return power->mapToScene(QPointF(power->width() / 2, power->height() / 2)); };
        QTRY_VERIFY(item(QStringLiteral("ipLine"))->isVisible());
        const QPointF idle = centre();

        m_connection->status = vpn::VpnStatus::connecting;
        m_connection->changed();
        QTRY_VERIFY(!item(QStringLiteral("statusDetail"))->isVisible());
        QCOMPARE(centre(), idle);

        m_connection->status = vpn::VpnStatus::connected;
        m_connection->connectedTime = std::chrono::seconds(3725);
        m_connection->changed();
        // 3725 s is 1 h (3600) + 2 min (120) + 5 s.
        QTRY_COMPARE(item(QStringLiteral("statusDetail"))->property("text").toString(), QStringLiteral("01:02:05"));
        QCOMPARE(centre(), idle);

        m_connection->status = vpn::VpnStatus::disconnected;
        m_recorder->hasInternet = false;
        // Connectivity has a notifier of its own, apart from the connection's changed().
        emit m_recorder->internetNotifier.fired();
        m_connection->changed();
        QTRY_VERIFY(!item(QStringLiteral("ipLine"))->isVisible());
        QCOMPARE(centre(), idle);
    }
};

// A QQuickWindow needs a GUI application, which this macro creates.
QTEST_MAIN(HomeScreenSmokeTest)
#include "tst_home_screen_smoke.moc"
