/*
 * Runs the QML screens in a window and uses them as a person or a screen reader would. Each test
 * makes its own UiHarness, loads AppRoot.qml, sends the Navigator to a route, waits until the
 * wanted control exists and, before clicking, until the screen has stopped moving. It then checks
 * accessible names and roles, clicks or types, and reads the outcome from item properties or from
 * the graph's Navigator, NoticeService or SelectedPage. The data folder, backend and configuration
 * are set up once and shared by the tests, while graph and window are new in each.
 */
#include "app/shell/selected_page.h"
#include "app/ui/navigator.h"
#include "app/ui/notice_service.h"
#include "app/ui/routes.h"
#include "support/backend_fixture.h"
#include "support/key_typing.h"
#include "support/test_settings.h"
#include "support/ui_harness.h"

#include <QAccessible>
#include <QTemporaryDir>
#include <QTest>

using uitest::UiHarness;

namespace {

// Gives null when the stack is not there or its `currentItem` holds no item.
QQuickItem *currentScreen(UiHarness &ui)
{
    QQuickItem *stack = ui.find(QStringLiteral("screenStack"));
    return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
}

// Clicks land where the user sees the controls: after the screen has slid or faded in.
void settle(UiHarness &ui) { QTRY_VERIFY(!ui.find(QStringLiteral("screenStack"))->property("busy").toBool()); }

// The compact column slides and fades in after the screen is in place: wait until `item` has
// arrived, so a click lands where the item is.
void waitForEntrance(QQuickItem *item)
{
    // Multiplies the opacity of the item with that of each ancestor, because a fade on a container
    // leaves the item's own value at 1. An item at 1 inside a column at 0.5 gives 0.5, which
    // counts as not yet arrived.
    const auto opacityOf = [item] {
        qreal opacity = 1;
        for (const QQuickItem *at = item; at; at = at->parentItem()) {
            opacity *= at->opacity();
        }
        return opacity;
    };
    // The lambda runs again on each try, so the ancestors are read afresh while the animation
    // advances.
    QTRY_COMPARE(opacityOf(), 1.0);
}

// Qt 6.4 reports no disabled state for Qt Quick items; a disabled control takes no input.
bool isDisabled(QQuickItem *item) { return !item->isEnabled(); }

// A control as a screen reader meets it: present (list delegates arrive with the next
// polish), named, of the expected role.
void checkControl(UiHarness &ui, const QString &objectName, const QString &name, QAccessible::Role role)
{
    // The lookup is repeated while events are processed, so an item created a little later is
    // still found. Name and role are compared once, without waiting, so a caller expecting them to
    // change has to wait for that itself.
    QTRY_VERIFY2(ui.find(objectName), qPrintable(objectName + " is missing"));
    QQuickItem *item = ui.find(objectName);
    QCOMPARE(UiHarness::accessibleName(item), name);
    QCOMPARE(UiHarness::accessibleRole(item), role);
}

} // namespace

class ScreensTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Without a usable folder the configuration below would point nowhere; a failure here
        // keeps the test functions from running at all.
        QVERIFY(m_profile.isValid());
        // As with a screen reader running from the start: controls take their roles as they are built.
        QAccessible::setActive(true);
        // The backend is a member and so exists before this runs, which means its address is
        // already known.
        m_config = testsupport::useTestSettings({.dataDir = m_profile.path(), .backendBaseUrl = m_backend.baseUrl()});
    }

    void consentAsksBeforeMovingOn()
    {
        UiHarness ui(ui::ThemeMode::Light, m_config);
        QVERIFY(ui.load(QStringLiteral("AppRoot.qml")));
        auto &navigator = ui.graph.read<ui::Navigator>();
        navigator.replaceAll(QLatin1String(ui::routes::kConsent));
        QTRY_VERIFY(ui.find(QStringLiteral("consentContinue")));
        settle(ui);

        checkControl(ui, QStringLiteral("consentAgree"),
                     QStringLiteral("I agree to the User Consent Policy and acknowledge that I have read and "
                                    "understood it."),
                     QAccessible::CheckBox);
        checkControl(ui, QStringLiteral("consentContinue"), QStringLiteral("Continue"), QAccessible::Button);
        QQuickItem *agree = ui.find(QStringLiteral("consentAgree"));
        QQuickItem *proceed = ui.find(QStringLiteral("consentContinue"));
        // Consent has not been given yet, so Continue must take no input.
        QVERIFY(isDisabled(proceed));

        ui.click(agree);
        // The button follows the check box, so wait for it to become enabled before clicking; a
        // click on a disabled button would do nothing.
        QTRY_VERIFY(!isDisabled(proceed));
        QVERIFY(UiHarness::accessible(agree)->state().checked);
        ui.click(proceed);
        // The route and the screen on the stack are waited for one after the other, because the
        // new route does not mean that its screen is already in place. `compact` is read last,
        // when the current item is known to be the sign-in screen.
        QTRY_COMPARE(navigator.currentRoute(), QStringLiteral("signIn"));
        QTRY_COMPARE(currentScreen(ui)->objectName(), QStringLiteral("signInScreen"));
        QCOMPARE(currentScreen(ui)->property("compact").toBool(), true);
    }

    void signInNamesEveryControl_data()
    {
        QTest::addColumn<bool>("compact");
        // The two layouts word this link differently, so each row carries its own text.
        QTest::addColumn<QString>("resetLink");
        QTest::newRow("wide") << false << "Forgot password?";
        QTest::newRow("compact") << true << "Forget password ?";
    }

    void signInNamesEveryControl()
    {
        QFETCH(bool, compact);
        QFETCH(QString, resetLink);
        UiHarness ui(ui::ThemeMode::Light, m_config);
        QVERIFY(ui.load(QStringLiteral("AppRoot.qml")));
        // The map holds the route's arguments; here it picks the wide or the compact layout for
        // the row.
        ui.graph.read<ui::Navigator>().replaceAll(QLatin1String(ui::routes::kSignIn), {{"compact", compact}});
        QTRY_VERIFY(ui.find(QStringLiteral("signInLogin")));
        waitForEntrance(ui.find(QStringLiteral("signInLogin")));
        settle(ui);

        checkControl(ui, QStringLiteral("signInEmail"), QStringLiteral("Email"), QAccessible::EditableText);
        checkControl(ui, QStringLiteral("signInPassword"), QStringLiteral("Password"), QAccessible::EditableText);
        checkControl(ui, QStringLiteral("signInPasswordVisibilityToggle"), QStringLiteral("Show password"),
                     QAccessible::Button);
        checkControl(ui, QStringLiteral("signInRememberMe"), QStringLiteral("Remember me"), QAccessible::CheckBox);
        checkControl(ui, QStringLiteral("signInForgotPassword"), resetLink, QAccessible::Link);
        checkControl(ui, QStringLiteral("signInLogin"), QStringLiteral("Login"), QAccessible::Button);
        checkControl(ui, QStringLiteral("signInGoogle"), QStringLiteral("Continue with Google"), QAccessible::Button);
        checkControl(ui, QStringLiteral("signInSignUp"), QStringLiteral("Sign Up"), QAccessible::Link);

        // The eye names the action it performs and hides the characters again.
        QQuickItem *password = ui.find(QStringLiteral("signInPassword"));
        // The accessible state tells a screen reader that the characters are masked; it has to
        // clear once the password is shown.
        QVERIFY(UiHarness::accessible(password)->state().passwordEdit);
        ui.click(ui.find(QStringLiteral("signInPasswordVisibilityToggle")));
        // The object name stays the same while the accessible name turns from "Show password" to
        // "Hide password", so the button is looked up by object name and its new name is waited
        // for.
        QTRY_COMPARE(UiHarness::accessibleName(ui.find(QStringLiteral("signInPasswordVisibilityToggle"))),
                     QStringLiteral("Hide password"));
        QVERIFY(!UiHarness::accessible(password)->state().passwordEdit);

        // Typing reaches the form; Enter in the password field submits it.
        ui.click(ui.find(QStringLiteral("signInEmail")));
        uitest::typeText(&ui.window, QStringLiteral("nobody@example.com"));
        // Keys are sent to the window and go to whichever item has the focus, so this click
        // decides where the password and Enter arrive.
        ui.click(password);
        uitest::typeText(&ui.window, QStringLiteral("wrong"));
        QTest::keyClick(&ui.window, Qt::Key_Return);
        auto &notices = ui.graph.read<ui::NoticeService>();
        // Allows eight seconds instead of the macro's usual five, since the notice appears only
        // after the sign-in attempt has failed.
        QTRY_VERIFY_WITH_TIMEOUT(notices.noticeVisible(), 8000);
        QCOMPARE(notices.noticeTitle(), QStringLiteral("Error"));
        // The other ways to sign in become usable again once the attempt is over, and the failure
        // leaves the user on the sign-in route.
        QTRY_VERIFY(!isDisabled(ui.find(QStringLiteral("signInGoogle"))));
        QCOMPARE(ui.graph.read<ui::Navigator>().currentRoute(), QStringLiteral("signIn"));
    }

    // Tab walks the form top to bottom, left to right, as it is drawn.
    void signInTabOrderFollowsTheLayout()
    {
        UiHarness ui(ui::ThemeMode::Light, m_config);
        QVERIFY(ui.load(QStringLiteral("AppRoot.qml")));
        ui.graph.read<ui::Navigator>().replaceAll(QLatin1String(ui::routes::kSignIn), {{"compact", true}});
        QTRY_VERIFY(ui.find(QStringLiteral("signInLogin")));
        settle(ui);
        waitForEntrance(ui.find(QStringLiteral("signInEmail")));
        // Puts the focus at the start of the form, which is why the email field is not in the list
        // below.
        ui.click(ui.find(QStringLiteral("signInEmail")));
        // Each entry is one Tab press after the one before it: the first press must reach the
        // password, the second its visibility button, and so on to the sign-up link. A control
        // added to the form needs its place in this list.
        const QStringList order{"signInPassword",   "signInPasswordVisibilityToggle",
                                "signInRememberMe", "signInForgotPassword",
                                "signInLogin",      "signInGoogle",
                                "signInSignUp"};
        for (const QString &next : order) {
            QTest::keyClick(&ui.window, Qt::Key_Tab);
            // Compares the items themselves, so focus on a parent or child of the expected control
            // does not pass.
            QTRY_VERIFY2(ui.window.activeFocusItem() == ui.find(next),
                         qPrintable(next + " should have the focus, not " + ui.window.activeFocusItem()->objectName()));
        }
    }

    void theMainWindowSwitchesPagesAndAsksBeforeLoggingOut()
    {
        UiHarness ui(ui::ThemeMode::Light, m_config);
        QVERIFY(ui.load(QStringLiteral("AppRoot.qml")));
        ui.graph.read<ui::Navigator>().replaceAll(QLatin1String(ui::routes::kMain));
        QTRY_VERIFY(ui.find(QStringLiteral("menuHome")));
        settle(ui);

        checkControl(ui, QStringLiteral("menuHome"), QStringLiteral("Home"), QAccessible::PageTab);
        checkControl(ui, QStringLiteral("menuMyAccount"), QStringLiteral("My Account"), QAccessible::PageTab);
        checkControl(ui, QStringLiteral("menuSettings"), QStringLiteral("Settings"), QAccessible::PageTab);
        checkControl(ui, QStringLiteral("menuLogout"), QStringLiteral("Logout"), QAccessible::Button);
        QCOMPARE(ui.find(QStringLiteral("menuFooter"))->property("text").toString(),
                 QStringLiteral("Zembrel VPN v1.2.7"));
        // The menu entry of the page on show is exposed as checked; the same is expected of
        // Settings after the switch.
        QVERIFY(UiHarness::accessible(ui.find(QStringLiteral("menuHome")))->state().checked);

        // The Home page: the locations panel beside the connection page, equal widths.
        QQuickItem *panel = ui.find(QStringLiteral("locationsPanel"));
        QQuickItem *connection = ui.find(QStringLiteral("homeScreen"));
        QVERIFY(panel && connection);
        // An odd width splits to within a pixel.
        QVERIFY(qAbs(panel->width() - connection->width()) <= 1);
        // Positions are taken in scene coordinates because x() is relative to each item's own
        // parent and could not be compared directly.
        QVERIFY(panel->mapToScene({0, 0}).x() < connection->mapToScene({0, 0}).x());
        QVERIFY(panel->property("pageActive").toBool());

        // Pages are built once; switching only changes which one is visible, and the panel
        // knows when its page is hidden.
        QQuickItem *home = ui.find(QStringLiteral("homePage"));
        // These pointers are kept across the switch to show later that the same items are still in
        // use.
        QQuickItem *settingsPage = ui.find(QStringLiteral("settingsPage"));
        ui.click(ui.find(QStringLiteral("menuSettings")));
        QTRY_VERIFY(settingsPage->isVisible());
        QVERIFY(!home->isVisible());
        QVERIFY(!panel->property("pageActive").toBool());
        QCOMPARE(ui.graph.read<shell::SelectedPage>().value(), shell::MainPage::Settings);
        QVERIFY(UiHarness::accessible(ui.find(QStringLiteral("menuSettings")))->state().checked);
        ui.click(ui.find(QStringLiteral("menuHome")));
        QTRY_VERIFY(home->isVisible());
        // Equal pointers mean that the page and its panel were hidden and shown again, not
        // rebuilt, so whatever they hold survives a page change.
        QCOMPARE(ui.find(QStringLiteral("homePage")), home);
        QCOMPARE(ui.find(QStringLiteral("locationsPanel")), panel);
        QVERIFY(panel->property("pageActive").toBool());

        // Logout asks first; Cancel and Escape both answer no. A closed dialog leaves the tree.
        const auto dialogShown = [&ui] {
            // The button may be missing or merely invisible, and both count as "not shown"; the
            // lookup is made on each call because no pointer can be kept to an item that leaves
            // the tree.
            QQuickItem *confirm = ui.find(QStringLiteral("logoutDialogConfirm"));
            return confirm && confirm->isVisible();
        };
        ui.click(ui.find(QStringLiteral("menuLogout")));
        QTRY_VERIFY(dialogShown());
        checkControl(ui, QStringLiteral("logoutDialogCancel"), QStringLiteral("Cancel"), QAccessible::Button);
        checkControl(ui, QStringLiteral("logoutDialogConfirm"), QStringLiteral("Log Out"), QAccessible::Button);
        ui.click(ui.find(QStringLiteral("logoutDialogCancel")));
        QTRY_VERIFY(!dialogShown());
        ui.click(ui.find(QStringLiteral("menuLogout")));
        QTRY_VERIFY(dialogShown());
        QTest::keyClick(&ui.window, Qt::Key_Escape);
        QTRY_VERIFY(!dialogShown());
        // Neither refusal may change the route.
        QCOMPARE(ui.graph.read<ui::Navigator>().currentRoute(), QStringLiteral("main"));
        QVERIFY(ui.find(QStringLiteral("menuLogout"))->isEnabled()); // no logout started

        // Enter answers yes: the session ends and sign-in replaces the window.
        ui.click(ui.find(QStringLiteral("menuLogout")));
        QTRY_VERIFY(dialogShown());
        // Return is sent to the window without clicking a button first, so the open dialog has to
        // accept it by itself.
        QTest::keyClick(&ui.window, Qt::Key_Return);
        QTRY_VERIFY(!dialogShown());
        // The route changes only when the logout has run its course, so it is waited for
        // separately from the closing dialog.
        QTRY_COMPARE(ui.graph.read<ui::Navigator>().currentRoute(), QStringLiteral("signIn"));
    }

    // The Home page's two halves as a screen reader meets them; their own behaviour is tested
    // with recorded connections in tests/vpn and tests/locations.
    void theHomePageNamesItsControls_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("name");
        // Roles travel through the table as int and are cast back in the test.
        QTest::addColumn<int>("role");
        // The first three names belong to a window without a VPN connection, which is how each row
        // finds the page.
        QTest::newRow("power") << "powerButton"
                               << "Connect" << int(QAccessible::Button);
        QTest::newRow("badge") << "protectionBadge"
                               << "UNPROTECTED" << int(QAccessible::StaticText);
        QTest::newRow("status") << "statusText"
                                << "Not Connected" << int(QAccessible::StaticText);
        QTest::newRow("title") << "locationsTitle"
                               << "Locations" << int(QAccessible::Heading);
        QTest::newRow("refresh") << "refreshLocationsButton"
                                 << "Refresh locations" << int(QAccessible::Button);
        QTest::newRow("sort") << "sortByNameChip"
                              << "Sort A-Z" << int(QAccessible::CheckBox);
        QTest::newRow("tab") << "locationTab_2"
                             << "Dedicated IP" << int(QAccessible::PageTab);
        QTest::newRow("fastest") << "fastestLocationCard"
                                 << "Fastest Location" << int(QAccessible::Button);
        QTest::newRow("search") << "locationSearchField"
                                << "Search locations" << int(QAccessible::EditableText);
    }

    void theHomePageNamesItsControls()
    {
        QFETCH(QString, objectName);
        QFETCH(QString, name);
        QFETCH(int, role);
        UiHarness ui(ui::ThemeMode::Light, m_config);
        QVERIFY(ui.load(QStringLiteral("AppRoot.qml")));
        ui.graph.read<ui::Navigator>().replaceAll(QLatin1String(ui::routes::kMain));
        // The power button shows that the Home page is built; checkControl then does its own
        // waiting for the item of the row. Nothing is clicked, so there is no need to let the
        // screen settle.
        QTRY_VERIFY(ui.find(QStringLiteral("powerButton")));
        checkControl(ui, objectName, name, QAccessible::Role(role));
    }

    void theUpdateScreenOffersTheDownload()
    {
        UiHarness ui(ui::ThemeMode::Light, m_config);
        QVERIFY(ui.load(QStringLiteral("AppRoot.qml")));
        auto &navigator = ui.graph.read<ui::Navigator>();
        // The splash goes underneath first, so that skipping the update has a route to return to.
        navigator.replaceAll(QLatin1String(ui::routes::kSplash));
        // What push returns is held but not read; the test tells that the screen has closed by the
        // route.
        [[maybe_unused]] auto closed = navigator.push(
            QLatin1String(ui::routes::kUpdate),
            {{"latestVersion", "1.2.10"}, {"currentVersion", "1.2.7"}, {"forced", false}, {"message", ""}});
        // With `forced` false the skip button must be offered, so its presence also shows that the
        // screen is ready.
        QTRY_VERIFY(ui.find(QStringLiteral("updateSkip")));
        settle(ui);
        checkControl(ui, QStringLiteral("updateNow"), QStringLiteral("Update Now"), QAccessible::Button);
        checkControl(ui, QStringLiteral("updateSkip"), QStringLiteral("Skip for now"), QAccessible::Button);
        QCOMPARE(ui.find(QStringLiteral("updateTitle"))->property("text").toString(),
                 QStringLiteral("Update Available"));
        // The version is passed as "1.2.10" and the screen puts the "v" in front of it.
        QCOMPARE(ui.find(QStringLiteral("updateLatestVersion"))->property("text").toString(),
                 QStringLiteral("v1.2.10"));
        ui.click(ui.find(QStringLiteral("updateSkip")));
        // Skipping removes the update screen and uncovers the splash pushed beneath it.
        QTRY_COMPARE(navigator.currentRoute(), QStringLiteral("splash"));
    }

    void theSplashShowsItsProgress()
    {
        UiHarness ui(ui::ThemeMode::Light, m_config);
        QVERIFY(ui.load(QStringLiteral("AppRoot.qml")));
        ui.graph.read<ui::Navigator>().replaceAll(QLatin1String(ui::routes::kSplash));
        QTRY_VERIFY(ui.find(QStringLiteral("splashProgress")));
        checkControl(ui, QStringLiteral("splashProgress"), QStringLiteral("Start-up progress"),
                     QAccessible::ProgressBar);
        checkControl(ui, QStringLiteral("splashTitle"), QStringLiteral("Zembrel VPN"), QAccessible::Heading);
        // Progress moves with time, so anything above zero is accepted in place of a particular
        // value.
        QTRY_VERIFY(ui.find(QStringLiteral("splashProgress"))->property("value").toDouble() > 0);
    }

private:
    // Declared first and so destroyed last: the folder is deleted only after the backend has gone.
    QTemporaryDir m_profile;
    core::AppConfig m_config;
    testsupport::BackendFixture m_backend;
};

QTEST_MAIN(ScreensTest)
#include "tst_screens.moc"
