/*
 * Checks the Home page by acting on its accessible nodes and then comparing the calls a recorded
 * connection received, the view model's state or the nodes themselves. For each test row init()
 * builds a fresh fixture, puts recorded services into its graph and loads the catalogue; the test
 * then calls load() to create the page in a real window. State that must hold from the start is
 * set on m_connection before load(), and later changes need m_connection->changed() for the page
 * to hear of them. cleanup() takes the page down before the things it was built on.
 */
#include "app/locations/favourites_and_recents.h"
#include "app/locations/locations_panel_services.h"
#include "app/locations/locations_panel_view_model.h"
#include "app/servers/home_controller.h"
#include "app/servers/network_image_provider.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"
#include "app/ui/qml_graph.h"
#include "app/vpn/home_screen_services.h"
#include "support/accessible_driver.h"
#include "support/catalogue_json.h"
#include "support/quick_helpers.h"
#include "support/test_support.h"
#include "vpn/home_fixture.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

// The Home page (locations panel and connection page) driven the way assistive technology
// drives it: every control is found in the window's accessible tree by role and name, acted on
// through its accessible actions, and its state is read back through the same interfaces.

using namespace std::chrono_literals;
using devbackend::CatalogueKind;
using testcatalogue::LocationSpec;
using testsupport::await;

namespace {

constexpr int kFixedPageWidth = 780; // the window's 1000 pixels less the side menu
constexpr int kCompactWindowWidth = 360;

// Walks the tree depth first and adds each node's name, including empty ones. Null nodes are
// skipped, so a missing root gives an empty list.
void collectNames(QAccessibleInterface *node, QStringList &names)
{
    if (!node) {
        return;
    }
    names.append(node->text(QAccessible::Name));
    for (int i = 0; i < node->childCount(); ++i) {
        collectNames(node->child(i), names);
    }
}

// Null for a missing node and also for one whose object is not a Quick item, such as the window
// itself.
QQuickItem *itemOf(QAccessibleInterface *node) { return node ? qobject_cast<QQuickItem *>(node->object()) : nullptr; }

QList<LocationSpec> homeLocations()
{
    return {
        {1, QStringLiteral("Austria"), {{11, QStringLiteral("Vienna"), QStringLiteral("127.0.0.11")}}},
        {3, QStringLiteral("Canada"), {{31, QStringLiteral("Toronto"), QStringLiteral("127.0.0.31")}}},
        {4,
         QStringLiteral("Germany"),
         {{41, QStringLiteral("Berlin"), QStringLiteral("127.0.0.41")},
          {42, QStringLiteral("Munich"), QStringLiteral("127.0.0.42")},
          {43, QStringLiteral("Hamburg"), QStringLiteral("127.0.0.43")},
          {44, QStringLiteral("Frankfurt"), QStringLiteral("127.0.0.44")}}},
    };
}

} // namespace

class HomeAccessibilityTest final : public QObject {
    Q_OBJECT

public:
    // Tells a data row of the toggle test which part of the view model to check after the action.
    enum class Effect { FavouriteCanada, SortOff, FavouritesTab };
    Q_ENUM(Effect)

private:
    QTemporaryDir m_dataDir;
    std::unique_ptr<testsupport::PanelFixture> m_fixture;
    std::shared_ptr<testsupport::RecordedConnection> m_connection;
    std::shared_ptr<testsupport::HomeRecorder> m_recorder;
    std::unique_ptr<ui::QmlGraph> m_qmlGraph;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    // Owned here and not by the window: setParentItem places the page in the scene but does not
    // hand over ownership.
    std::unique_ptr<QQuickItem> m_page;

    // Searches the live tree on each call, so a test sees the nodes as they are now. The result is
    // null when nothing has this role and name.
    QAccessibleInterface *find(QAccessible::Role role, const QString &name)
    {
        return testsupport::AccessibleDriver(m_window.get()).find(role, name);
    }

    QQuickItem *item(const QString &objectName) { return testsupport::findItem(m_page.get(), objectName); }

    // Reads the view model from the panel item in the page, so it is the very object the controls
    // act on. Null when the panel is not there.
    locations::LocationsPanelViewModel *panel()
    {
        QQuickItem *panelItem = item(QStringLiteral("locationsPanel"));
        return panelItem ? panelItem->property("viewModel").value<locations::LocationsPanelViewModel *>() : nullptr;
    }

    // Creates engine, window and page in that order, and returns once the list shows its rows, so
    // that a test can look up a location straight away.
    void load(int width)
    {
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Set up before the component is created, with the image cache inside the test's own
        // directory.
        servers::installNetworkImages(*m_engine, {.cacheDirectory = m_dataDir.path() + QStringLiteral("/images")});
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(width, 700);
        QQmlComponent component(m_engine.get());
        component.setData(QStringLiteral("import Zembrel.App\nHomePage { width: %1; height: 700 }").arg(width).toUtf8(),
                          QUrl());
        m_page.reset(qobject_cast<QQuickItem *>(component.create()));
        // When creation fails the pointer is null, and the component's error text says which part
        // of the QML was at fault.
        QVERIFY2(m_page, qPrintable(component.errorString()));
        m_page->setParentItem(m_window->contentItem());
        m_window->show();
        m_window->requestActivate();
        // Key presses and focus checks need an active window; without it an item does not get
        // active focus.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTRY_VERIFY(find(QAccessible::Button, QStringLiteral("Austria")));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dataDir.isValid());
        // Qt Quick sends accessibility updates only while accessibility is active, and no
        // assistive tool need be running during the test to switch it on.
        QAccessible::setActive(true);
    }

    void init()
    {
        m_fixture = std::make_unique<testsupport::PanelFixture>(m_dataDir.path());
        storage::PreferencesStore &preferences = *await(storage::PreferencesStore::open());
        // The data directory outlives a single row, so stored lists are emptied each time.
        // Otherwise "heart, toggle" would leave Canada as a favourite, and "heart, press" would
        // then switch it off and find it unchecked.
        for (const char *key : {storage::keys::kFavoriteServerIds, storage::keys::kRecentServerIds}) {
            await(preferences.remove(QLatin1String(key)));
        }
        // Both bodies are in place before fetchServers() below asks for them; the dedicated
        // catalogue has no locations.
        m_fixture->backend->server().setCatalogueBody(CatalogueKind::Shared,
                                                      testcatalogue::catalogueJson(homeLocations()));
        m_fixture->backend->server().setCatalogueBody(CatalogueKind::Dedicated, testcatalogue::catalogueJson({}, true));
        // New objects for each row, so that the counts of recorded calls start from zero.
        m_connection = std::make_shared<testsupport::RecordedConnection>();
        m_recorder = std::make_shared<testsupport::HomeRecorder>();
        // The lambda reads the members when the graph builds the environment, so the recorder and
        // the connection have to exist by then.
        m_fixture->graph->overrideWith<vpn::HomeScreenEnvironment>([this](core::StateGraph &) {
            return std::make_unique<vpn::HomeScreenEnvironment>(m_recorder->services(m_recorder, m_connection));
        });
        m_fixture->graph->overrideWith<locations::LocationsPanelEnvironment>([this](core::StateGraph &) {
            // Every address gets the same ping of 30 ms, so no server is faster than another, and
            // the test of the fastest card can expect only the start of an address.
            return std::make_unique<locations::LocationsPanelEnvironment>(locations::LocationsPanelServices{
                .connection = m_connection->control(m_connection),
                .ping = [](QString) -> QCoro::Task<std::optional<std::chrono::nanoseconds>> { co_return 30ms; },
                .showErrorNotice = [](const QString &) {},
                .launchUrl = [](QUrl, bool) -> QCoro::Task<bool> { co_return true; },
                .contactPageUrl = QUrl(QStringLiteral("https://zembrel.test/contact")),
                .timings = {},
            });
        });
        m_qmlGraph = std::make_unique<ui::QmlGraph>(*m_fixture->graph);
        await(servers::homeProvider(*m_fixture->graph).fetchServers());
        servers::homeProvider(*m_fixture->graph).selectSharedLocation(0, 0);
    }

    // Reverse order of building: the page goes before its window and engine, and the QML graph
    // before the fixture whose graph it was made from.
    void cleanup()
    {
        m_page.reset();
        m_window.reset();
        m_engine.reset();
        m_qmlGraph.reset();
        m_fixture.reset();
    }

    // Checked and selected are separate facts. The current tab has both, the chosen location is
    // only selected, and the sort chip, on by default, is only checked.
    void controlsHaveRoleNameAndState_data()
    {
        QTest::addColumn<QAccessible::Role>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("selected");
        QTest::newRow("power button") << QAccessible::Button << "Connect" << false << false;
        QTest::newRow("fastest-location card") << QAccessible::Button << "Fastest Location" << false << false;
        QTest::newRow("the selected location") << QAccessible::Button << "Austria" << false << true;
        QTest::newRow("another location") << QAccessible::Button << "Canada" << false << false;
        QTest::newRow("its heart") << QAccessible::CheckBox << "Favorite Canada" << false << false;
        QTest::newRow("current tab") << QAccessible::PageTab << "All Locations" << true << true;
        QTest::newRow("favourites chip") << QAccessible::PageTab << "Favorites" << false << false;
        QTest::newRow("sort chip") << QAccessible::CheckBox << "Sort A-Z" << true << false;
        QTest::newRow("search") << QAccessible::EditableText << "Search locations" << false << false;
        QTest::newRow("refresh") << QAccessible::Button << "Refresh locations" << false << false;
    }

    void controlsHaveRoleNameAndState()
    {
        QFETCH(QAccessible::Role, role);
        QFETCH(QString, name);
        QFETCH(bool, checked);
        QFETCH(bool, selected);
        load(kFixedPageWidth);
        QAccessibleInterface *control = find(role, name);
        QVERIFY2(control, qPrintable(name + " is not in the accessible tree with its role"));
        const QAccessible::State state = control->state();
        QVERIFY(state.focusable);
        QVERIFY(!state.disabled);
        // The state's members are bit-fields, which cannot bind to the references QCOMPARE takes,
        // hence the conversion to bool.
        QCOMPARE(bool(state.checked), checked);
        QCOMPARE(bool(state.selected), selected);
    }

    void titleIsAHeadingAndGlyphsAreHidden()
    {
        load(kFixedPageWidth);
        QVERIFY(find(QAccessible::Heading, QStringLiteral("Locations")));
        QStringList names;
        collectNames(QAccessible::queryAccessibleInterface(m_window.get()), names);
        // These two names prove that the walk reached the controls; on an empty list the checks
        // below would pass without testing anything.
        QVERIFY(names.contains(QStringLiteral("Connect")));
        QVERIFY(names.contains(QStringLiteral("Canada")));
        for (const char *glyph : {"bolt", "chevron_right", "keyboard_arrow_down", "check", "refresh", "search",
                                  "power_settings_new", "favorite", "favorite_border", "flag", "public"}) {
            // The whole name is compared, case included, so the button "Refresh locations" does
            // not count as the glyph "refresh".
            QVERIFY2(!names.contains(QLatin1String(glyph)), glyph);
        }
    }

    // Each control does the same through its accessible "Press" as through a click.
    void pressConnectsAsAClickDoes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("throughAccessibility");
        QTest::addColumn<QString>("call");
        // Two passes over three controls give six rows, and both ways of acting on a control must
        // lead to the same call.
        for (const bool accessible : {true, false}) {
            const char *via = accessible ? "press action" : "click";
            QTest::addRow("power button, %s", via) << "Connect" << accessible << "connect 127.0.0.11 110";
            QTest::addRow("location row, %s", via) << "Canada" << accessible << "connect 127.0.0.31 310";
            QTest::addRow("fastest card, %s", via) << "Fastest Location" << accessible << "connect 127.0.0.";
        }
    }

    void pressConnectsAsAClickDoes()
    {
        QFETCH(QString, name);
        QFETCH(bool, throughAccessibility);
        QFETCH(QString, call);
        load(kFixedPageWidth);
        QAccessibleInterface *control = find(QAccessible::Button, name);
        QVERIFY(control);
        if (throughAccessibility) {
            QVERIFY(testsupport::AccessibleDriver::perform(control, QAccessibleActionInterface::pressAction()));
        } else {
            // Clicks the very item behind the accessible node, so both ways act on the same
            // control.
            testsupport::click(itemOf(control));
        }
        // The space after "connect" matters: the filter looks for a substring, and "disconnect"
        // would match without it.
        QTRY_COMPARE(m_connection->calls.filter(QStringLiteral("connect ")).size(), 1);
        // Compared by its start because the fastest card may pick any of the addresses; the other
        // rows give the address and the number in full.
        QVERIFY2(m_connection->calls.filter(QStringLiteral("connect ")).constFirst().startsWith(call),
                 qPrintable(m_connection->calls.join(QStringLiteral(", "))));
    }

    void powerButtonDisconnectsThroughPress()
    {
        // Set before load(), so the page is created in the connected state and its button is
        // already called "Disconnect".
        m_connection->status = vpn::VpnStatus::connected;
        load(kFixedPageWidth);
        QVERIFY(testsupport::AccessibleDriver::perform(find(QAccessible::Button, QStringLiteral("Disconnect")),
                                                       QAccessibleActionInterface::pressAction()));
        QTRY_VERIFY(m_connection->calls.contains(QStringLiteral("disconnect")));

        m_connection->status = vpn::VpnStatus::disconnecting;
        // The page exists by now, so the new status has to be signalled. The button keeps its name
        // while disconnecting.
        m_connection->changed();
        QAccessibleInterface *power = find(QAccessible::Button, QStringLiteral("Disconnect"));
        QVERIFY(power);
        // Whether or not the disabled button offers it, a press must not disconnect again.
        static_cast<void>(testsupport::AccessibleDriver::perform(power, QAccessibleActionInterface::pressAction()));
        // That nothing happens cannot be polled for, so a wrongly sent second call gets 50 ms to
        // turn up before the count.
        QTest::qWait(50);
        QCOMPARE(m_connection->calls.count(QStringLiteral("disconnect")), 1);
    }

    // Check boxes are tried with both toggle and press, the tab only with press. Sorting is on at
    // the start, so its chip ends unchecked, while the heart and the tab end checked.
    void toggleAndPressChangeWhatTheViewModelHolds_data()
    {
        QTest::addColumn<QAccessible::Role>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("checkedAfter");
        QTest::addColumn<Effect>("effect");
        const QString toggle = QAccessibleActionInterface::toggleAction();
        const QString press = QAccessibleActionInterface::pressAction();
        QTest::newRow("heart, toggle") << QAccessible::CheckBox << "Favorite Canada" << toggle << true
                                       << Effect::FavouriteCanada;
        QTest::newRow("heart, press") << QAccessible::CheckBox << "Favorite Canada" << press << true
                                      << Effect::FavouriteCanada;
        QTest::newRow("sort chip, toggle") << QAccessible::CheckBox << "Sort A-Z" << toggle << false << Effect::SortOff;
        QTest::newRow("sort chip, press") << QAccessible::CheckBox << "Sort A-Z" << press << false << Effect::SortOff;
        QTest::newRow("favourites chip, press")
            << QAccessible::PageTab << "Favorites" << press << true << Effect::FavouritesTab;
    }

    void toggleAndPressChangeWhatTheViewModelHolds()
    {
        QFETCH(QAccessible::Role, role);
        QFETCH(QString, name);
        QFETCH(QString, action);
        QFETCH(bool, checkedAfter);
        QFETCH(Effect, effect);
        load(kFixedPageWidth);
        QVERIFY(testsupport::AccessibleDriver::perform(find(role, name), action));
        QTRY_VERIFY(find(role, name));
        // The node is looked up again on each try instead of being kept, because the change may
        // rebuild the row it belonged to.
        QTRY_COMPARE(bool(find(role, name)->state().checked), checkedAfter);
        switch (effect) {
        case Effect::FavouriteCanada:
            QTRY_COMPARE(panel()->personalLists().favourites(), QList<qint64>{3});
            break;
        case Effect::SortOff:
            QVERIFY(!panel()->sortByName());
            break;
        case Effect::FavouritesTab:
            // The tabs exclude each other, so the line below also checks that the former tab has
            // lost its mark.
            QCOMPARE(panel()->tabIndex(), 3);
            QVERIFY(!find(QAccessible::PageTab, QStringLiteral("All Locations"))->state().checked);
            break;
        }
    }

    void pressOpensARowOfFourNodesAndPicksANode()
    {
        load(kFixedPageWidth);
        QAccessibleInterface *germany = find(QAccessible::Button, QStringLiteral("Germany"));
        QVERIFY(germany);
        QVERIFY(germany->text(QAccessible::Description).startsWith(QStringLiteral("Collapsed")));
        QVERIFY(testsupport::AccessibleDriver::perform(germany, QAccessibleActionInterface::pressAction()));
        QTRY_VERIFY(find(QAccessible::Button, QStringLiteral("Munich")));
        QVERIFY(find(QAccessible::Button, QStringLiteral("Germany"))
                    ->text(QAccessible::Description)
                    .startsWith(QStringLiteral("Expanded")));
        // Opening the row must not connect by itself; only the press on a node below may do so.
        QVERIFY(m_connection->calls.filter(QStringLiteral("connect ")).isEmpty());
        QVERIFY(testsupport::AccessibleDriver::perform(find(QAccessible::Button, QStringLiteral("Munich")),
                                                       QAccessibleActionInterface::pressAction()));
        QTRY_VERIFY(m_connection->calls.contains(QStringLiteral("connect 127.0.0.42 420")));
    }

    void tabReachesThePowerButtonBeforeTheRowsWithAVisibleRing()
    {
        load(kFixedPageWidth);
        QStringList reached;
        QHash<QString, QQuickItem *> focused;
        // Stops at Canada, which comes after Austria, or after 40 presses if focus never gets
        // there. Focus stops without an accessible name are recorded as empty strings, so the
        // order stays complete.
        for (int i = 0; i < 40 && !reached.contains(QStringLiteral("Canada")); ++i) {
            QTest::keyClick(m_window.get(), Qt::Key_Tab);
            QQuickItem *now = m_window->activeFocusItem();
            QAccessibleInterface *accessible = now ? QAccessible::queryAccessibleInterface(now) : nullptr;
            const QString name = accessible ? accessible->text(QAccessible::Name) : QString();
            reached.append(name);
            focused.insert(name, now);
        }
        const qsizetype power = reached.indexOf(QStringLiteral("Connect"));
        const qsizetype firstRow = reached.indexOf(QStringLiteral("Austria"));
        // indexOf gives -1 for a control that was not reached. Without this check a missing power
        // button would pass the comparison below, as -1 is less than the index of any row.
        QVERIFY2(power >= 0 && firstRow >= 0, qPrintable(reached.join(QStringLiteral(" > "))));
        QVERIFY2(power < firstRow, qPrintable(reached.join(QStringLiteral(" > "))));
        QVERIFY(reached.contains(QStringLiteral("Fastest Location")));

        // Each of them shows its focus while it has it from the keyboard.
        for (const QString &name :
             {QStringLiteral("Connect"), QStringLiteral("Fastest Location"), QStringLiteral("Austria")}) {
            // The first loop left the focus on Canada, beyond the three controls wanted here, so
            // Tab has to go on past the end of the page and round to its start.
            for (int i = 0; i < 60 && m_window->activeFocusItem() != focused.value(name); ++i) {
                QTest::keyClick(m_window.get(), Qt::Key_Tab);
            }
            QCOMPARE(m_window->activeFocusItem(), focused.value(name));
            QQuickItem *control = focused.value(name);
            // visualFocus is true only for focus that came from the keyboard, which is why the
            // test gets here with Tab and does not set the focus in code.
            QVERIFY(control->property("visualFocus").toBool());
            // The power button shows its focus with an item of its own, the other two with a
            // background border at least 2 wide.
            if (name == QStringLiteral("Connect")) {
                QVERIFY(item(QStringLiteral("powerFocusRing"))->isVisible());
            } else {
                auto *background = control->property("background").value<QQuickItem *>();
                QObject *border = background ? background->property("border").value<QObject *>() : nullptr;
                QVERIFY(border && border->property("width").toReal() >= 2);
            }
        }
    }

    // Qt 6.4 has no announcement call: the page's alert item takes the news as its name, which
    // the platform bridge reads out as an alert. The reader's focus stays where it was.
    void changesAreAnnouncedWithoutMovingFocus()
    {
        load(kFixedPageWidth);
        QAccessibleInterface *power = find(QAccessible::Button, QStringLiteral("Connect"));
        // Gives the focus a known place first, so that the last check can show that neither
        // announcement moved it.
        QVERIFY(testsupport::AccessibleDriver::perform(power, QAccessibleActionInterface::setFocusAction()));
        QQuickItem *focusedBefore = m_window->activeFocusItem();
        QCOMPARE(focusedBefore, itemOf(power));

        m_connection->status = vpn::VpnStatus::connected;
        m_connection->changed();
        // Looked up without waiting, so the alert must have its new name by the time changed()
        // returns.
        QVERIFY(find(QAccessible::AlertMessage, QStringLiteral("Connected")));

        m_connection->status = vpn::VpnStatus::disconnected;
        m_connection->errorMessage = QStringLiteral("Exception: No server answered.");
        m_connection->changed();
        // The "Exception: " in front of the error is dropped and "Connection failed: " takes its
        // place, so the listener hears only the reason.
        QVERIFY(find(QAccessible::AlertMessage, QStringLiteral("Connection failed: No server answered.")));
        // There is one news text at a time: the failure has replaced "Connected".
        QVERIFY(!find(QAccessible::AlertMessage, QStringLiteral("Connected")));
        QCOMPARE(m_window->activeFocusItem(), focusedBefore);
    }

    // "Sign in to this network" while the kill switch blocks: a press asks first, a cancel
    // changes nothing, the confirmation lifts the block, all as clicks would.
    void signInToANetworkThroughPress()
    {
        m_connection->status = vpn::VpnStatus::disconnected;
        m_connection->isBlocking = true;
        load(kFixedPageWidth);
        const testsupport::AccessibleDriver driver(m_window.get());
        const QString offer = QStringLiteral("Sign in to this network");

        QVERIFY(driver.press(QAccessible::Button, offer));
        QVERIFY(driver.waitFor(QAccessible::Dialog, offer));
        QVERIFY(driver.press(QAccessible::Button, QStringLiteral("Cancel")));
        // The dialog may take a moment to close, so its absence is polled. Only then does the next
        // line check that cancelling asked nothing of the connection.
        QTRY_VERIFY(!driver.find(QAccessible::Dialog, offer));
        QVERIFY(!m_connection->calls.contains(QStringLiteral("openForSignIn")));

        QVERIFY(driver.press(QAccessible::Button, offer));
        QVERIFY(driver.waitFor(QAccessible::Dialog, offer));
        QVERIFY(driver.press(QAccessible::Button, QStringLiteral("Pause kill switch")));
        QTRY_COMPARE(m_connection->calls.count(QStringLiteral("openForSignIn")), 1);

        // While the window is open the page says until when, and offers it no more.
        m_connection->signInOpenUntil = QDateTime(QDate::currentDate(), QTime(9, 5));
        // The field is only data until this call tells the page. The time set above, 9 hours and 5
        // minutes, must be shown with both leading zeros, as 09:05.
        m_connection->changed();
        QVERIFY(driver.appears(QAccessible::StaticText,
                               QStringLiteral("Kill switch paused for network sign-in until 09:05")));
        QTRY_VERIFY(!driver.find(QAccessible::Button, offer));
    }

    void tabChipsFitTheFixedWindowAndScrollIntoViewWhenCompact_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("compact");
        QTest::newRow("the fixed window") << kFixedPageWidth << false;
        QTest::newRow("a compact window") << kCompactWindowWidth << true;
    }

    void tabChipsFitTheFixedWindowAndScrollIntoViewWhenCompact()
    {
        QFETCH(int, width);
        QFETCH(bool, compact);
        load(width);
        // The button's width shows which layout the page chose for this window, so a wrong switch
        // between them fails here and not in the chip checks.
        QCOMPARE(item(QStringLiteral("powerButton"))->width(), compact ? 130.0 : 160.0);
        QQuickItem *tabs = item(QStringLiteral("locationTabs"));
        // Maps the chip into the coordinates of the tab strip and allows half a pixel for
        // rounding. In a strip 300 wide, a right edge at 300.4 still counts as whole and one at
        // 301 does not.
        const auto shownWhole = [tabs](QQuickItem *chip) {
            const QRectF rect = chip->mapRectToItem(tabs, QRectF(0, 0, chip->width(), chip->height()));
            return rect.left() >= -0.5 && rect.right() <= tabs->width() + 0.5;
        };
        QAccessibleInterface *favourites = find(QAccessible::PageTab, QStringLiteral("Favorites"));
        QVERIFY(favourites);
        // In the compact window the chip may start out of view, so there it is checked only after
        // the press.
        if (!compact) {
            QVERIFY(shownWhole(itemOf(favourites)));
        }
        QVERIFY(testsupport::AccessibleDriver::perform(favourites, QAccessibleActionInterface::pressAction()));
        // Polled, because scrolling the chip into view may take several frames.
        QTRY_VERIFY(shownWhole(itemOf(favourites)));
        QCOMPARE(panel()->tabIndex(), 3);
    }
};

QTEST_MAIN(HomeAccessibilityTest)
#include "tst_home_accessibility.moc"
