/*
 * Loads the real root QML in a window and checks screens as a user meets them. A test makes its
 * own UiHarness, uses the Navigator to jump straight to a route, finds items by objectName, then
 * clicks or types and checks accessible state, routes and services. Screens and routes change
 * through the event loop, so steps wait with the QTRY macros before they read results. The tests
 * share one profile folder and one backend fixture, and initTestCase must put both into the
 * settings before the first harness exists.
 */
#include "app/settings/selected_page.h"
#include "app/shell/navigator.h"
#include "app/shell/notice_service.h"
#include "app/shell/routes.h"
#include "support/backend_fixture.h"
#include "support/test_settings.h"
#include "ui_harness.h"

#include <QAccessible>
#include <QTemporaryDir>
#include <QTest>

using uitest::UiHarness;

namespace {

// Returns the item on top of the screen stack, or null while there is no stack or its current item
// is not a QQuickItem.
QQuickItem *currentScreen(UiHarness &ui)
{
    QQuickItem *stack = ui.find(QStringLiteral("screenStack"));
    return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
}

// Disabled as assistive technology sees it, not by the QML property. An item without an accessible
// interface gives false, so false alone does not prove that a control is usable.
bool isDisabled(QQuickItem *item)
{
    QAccessibleInterface *interface = UiHarness::accessible(item);
    return interface && interface->state().disabled;
}

// A control as a screen reader meets it: present, named, of the expected role.
void checkControl(UiHarness &ui, const QString &objectName, const QString &name, QAccessible::Role role)
{
    // A failed check returns from this helper alone. It marks the test as failed, but the calling
    // slot carries on with its next line.
    QQuickItem *item = ui.find(objectName);
    QVERIFY2(item, qPrintable(objectName + " is missing"));
    QCOMPARE(UiHarness::accessibleName(item), name);
    QCOMPARE(UiHarness::accessibleRole(item), role);
}

} // namespace

class ScreensTest final : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the other slots. If it fails, they are not run, so no screen
    // starts with the wrong settings.
    void initTestCase()
    {
        QVERIFY(m_profile.isValid());
        // Points the app at the temporary folder and the fixture's address, which keeps the tests
        // away from a real profile and a real server.
        testsupport::useTestSettings({.dataDir = m_profile.path(), .backendBaseUrl = m_backend.baseUrl()});
    }

    void consentAsksBeforeMovingOn()
    {
        UiHarness ui;
        QVERIFY(ui.load(QStringLiteral("AppRoot.qml")));
        auto &navigator = ui.graph.read<shell::Navigator>();
        navigator.replaceAll(QLatin1String(shell::routes::kConsent));
        // The route change does not build the screen at once. QTRY_VERIFY runs the event loop
        // until the item is found or the time is up.
        QTRY_VERIFY(ui.find(QStringLiteral("consentContinue")));

        checkControl(ui, QStringLiteral("consentAgree"),
                     QStringLiteral("I agree to the User Consent Policy and acknowledge that I have read and "
                                    "understood it."),
                     QAccessible::CheckBox);
        checkControl(ui, QStringLiteral("consentContinue"), QStringLiteral("Continue"), QAccessible::Button);
        QQuickItem *agree = ui.find(QStringLiteral("consentAgree"));
        QQuickItem *proceed = ui.find(QStringLiteral("consentContinue"));
        // Checked before the click on the box; without it, the later check for an enabled button
        // would also pass if consent were never required.
        QVERIFY(isDisabled(proceed));

        ui.click(agree);
        QTRY_VERIFY(!isDisabled(proceed));
        QVERIFY(UiHarness::accessible(agree)->state().checked);
        ui.click(proceed);
        // The route and the visible screen are waited for separately, as the stack may follow the
        // navigator a little later.
        QTRY_COMPARE(navigator.currentRoute(), QStringLiteral("signIn"));
        QTRY_COMPARE(currentScreen(ui)->objectName(), QStringLiteral("signInScreen"));
        // Coming from consent, sign-in opens in its compact form. The next test requests both
        // forms explicitly.
        QCOMPARE(currentScreen(ui)->property("compact").toBool(), true);
    }

    // The reset link reads differently in the two layouts, so its expected text is a column. The
    // other names are the same in both.
    void signInNamesEveryControl_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QString>("resetLink");
        QTest::newRow("wide") << false << "Forgot password?";
        QTest::newRow("compact") << true << "Forget password ?";
    }

    void signInNamesEveryControl()
    {
        QFETCH(bool, compact);
        QFETCH(QString, resetLink);
        UiHarness ui;
        QVERIFY(ui.load(QStringLiteral("AppRoot.qml")));
        // The map hands the screen its arguments together with the route, here the layout flag of
        // the current row.
        ui.graph.read<shell::Navigator>().replaceAll(QLatin1String(shell::routes::kSignIn), {{"compact", compact}});
        QTRY_VERIFY(ui.find(QStringLiteral("signInLogin")));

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
        // Read before the toggle so that the later negative check proves a change. A screen reader
        // relies on this state to avoid speaking the characters.
        QVERIFY(UiHarness::accessible(password)->state().passwordEdit);
        ui.click(ui.find(QStringLiteral("signInPasswordVisibilityToggle")));
        // Once the button's name has changed the toggle has taken effect, so the field's state can
        // be read without another wait.
        QTRY_COMPARE(UiHarness::accessibleName(ui.find(QStringLiteral("signInPasswordVisibilityToggle"))),
                     QStringLiteral("Hide password"));
        QVERIFY(!UiHarness::accessible(password)->state().passwordEdit);

        // Typing reaches the form; Enter in the password field submits it.
        ui.click(ui.find(QStringLiteral("signInEmail")));
        // Keys are sent to the window, which passes them to the item with focus. The click before
        // each text is what picks the field.
        QTest::keyClicks(&ui.window, QStringLiteral("nobody@example.com"));
        ui.click(password);
        QTest::keyClicks(&ui.window, QStringLiteral("wrong"));
        QTest::keyClick(&ui.window, Qt::Key_Return);
        auto &notices = ui.graph.read<shell::NoticeService>();
        // Submitting a login takes longer than a local change, so this allows eight seconds
        // instead of the default five.
        QTRY_VERIFY_WITH_TIMEOUT(notices.noticeVisible(), 8000);
        QCOMPARE(notices.noticeTitle(), QStringLiteral("Error"));
        // Waits until the other sign-in button is usable again, which shows that a failed attempt
        // does not leave the form locked.
        QTRY_VERIFY(!isDisabled(ui.find(QStringLiteral("signInGoogle"))));
        QCOMPARE(ui.graph.read<shell::Navigator>().currentRoute(), QStringLiteral("signIn"));
    }

    void theMainWindowSwitchesPagesAndAsksBeforeLoggingOut()
    {
        UiHarness ui;
        QVERIFY(ui.load(QStringLiteral("AppRoot.qml")));
        ui.graph.read<shell::Navigator>().replaceAll(QLatin1String(shell::routes::kMain));
        QTRY_VERIFY(ui.find(QStringLiteral("menuHome")));

        checkControl(ui, QStringLiteral("menuHome"), QStringLiteral("Home"), QAccessible::PageTab);
        checkControl(ui, QStringLiteral("menuMyAccount"), QStringLiteral("My Account"), QAccessible::PageTab);
        checkControl(ui, QStringLiteral("menuSettings"), QStringLiteral("Settings"), QAccessible::PageTab);
        checkControl(ui, QStringLiteral("menuLogout"), QStringLiteral("Logout"), QAccessible::PageTab);
        QCOMPARE(ui.find(QStringLiteral("menuFooter"))->property("text").toString(),
                 QStringLiteral("Zembrel VPN v1.2.7"));
        // The checked state marks the current page for assistive technology, and Home is the
        // expected starting page.
        QVERIFY(UiHarness::accessible(ui.find(QStringLiteral("menuHome")))->state().checked);

        // Pages are built once; switching only changes which one is visible.
        QQuickItem *home = ui.find(QStringLiteral("homePage"));
        // Found before Settings was ever opened, so the page must already exist while hidden.
        QQuickItem *settingsPage = ui.find(QStringLiteral("settingsPage"));
        ui.click(ui.find(QStringLiteral("menuSettings")));
        QTRY_VERIFY(settingsPage->isVisible());
        QVERIFY(!home->isVisible());
        // The click must also reach the SelectedPage state, not just change what is visible.
        QCOMPARE(ui.graph.read<settings::SelectedPage>().value(), settings::MainPage::Settings);
        ui.click(ui.find(QStringLiteral("menuHome")));
        QTRY_VERIFY(home->isVisible());
        // Compares pointers: a page rebuilt on return would have the same name but a different
        // address, and would have lost its state.
        QCOMPARE(ui.find(QStringLiteral("homePage")), home);

        // Logout asks first; Cancel and Escape both answer no.
        ui.click(ui.find(QStringLiteral("menuLogout")));
        QTRY_VERIFY(ui.find(QStringLiteral("logoutDialogConfirm")));
        checkControl(ui, QStringLiteral("logoutDialogCancel"), QStringLiteral("Cancel"), QAccessible::Button);
        checkControl(ui, QStringLiteral("logoutDialogConfirm"), QStringLiteral("Log Out"), QAccessible::Button);
        ui.click(ui.find(QStringLiteral("logoutDialogCancel")));
        // After closing, the dialog may be gone or merely hidden, and both count. For the same
        // reason the second opening waits for the button to be visible, not just found.
        QTRY_VERIFY(!ui.find(QStringLiteral("logoutDialogConfirm"))
                    || !ui.find(QStringLiteral("logoutDialogConfirm"))->isVisible());
        ui.click(ui.find(QStringLiteral("menuLogout")));
        QTRY_VERIFY(ui.find(QStringLiteral("logoutDialogConfirm"))
                    && ui.find(QStringLiteral("logoutDialogConfirm"))->isVisible());
        QTest::keyClick(&ui.window, Qt::Key_Escape);
        QTRY_VERIFY(!ui.find(QStringLiteral("logoutDialogConfirm"))->isVisible());
        // Still on the main route after two refusals, so neither way of closing logged the user
        // out.
        QCOMPARE(ui.graph.read<shell::Navigator>().currentRoute(), QStringLiteral("main"));
    }

    void theUpdateScreenOffersTheDownload()
    {
        UiHarness ui;
        QVERIFY(ui.load(QStringLiteral("AppRoot.qml")));
        auto &navigator = ui.graph.read<shell::Navigator>();
        // Puts the splash screen underneath, so that skipping the update has a screen to return
        // to.
        navigator.replaceAll(QLatin1String(shell::routes::kSplash));
        // Keeps the result of push alive to the end of the test without reading it; the attribute
        // silences the unused-variable warning.
        [[maybe_unused]] auto closed = navigator.push(
            QLatin1String(shell::routes::kUpdate),
            {{"latestVersion", "1.2.10"}, {"currentVersion", "1.2.7"}, {"forced", false}, {"message", ""}});
        // The skip button is expected because forced is false, so the update is an offer and not a
        // condition.
        QTRY_VERIFY(ui.find(QStringLiteral("updateSkip")));
        checkControl(ui, QStringLiteral("updateNow"), QStringLiteral("Update Now"), QAccessible::Button);
        checkControl(ui, QStringLiteral("updateSkip"), QStringLiteral("Skip for now"), QAccessible::Button);
        QCOMPARE(ui.find(QStringLiteral("updateTitle"))->property("text").toString(),
                 QStringLiteral("Update Available"));
        // The screen adds the "v" itself: the argument "1.2.10" is shown as "v1.2.10".
        QCOMPARE(ui.find(QStringLiteral("updateLatestVersion"))->property("text").toString(),
                 QStringLiteral("v1.2.10"));
        ui.click(ui.find(QStringLiteral("updateSkip")));
        QTRY_COMPARE(navigator.currentRoute(), QStringLiteral("splash"));
    }

    void theSplashShowsItsProgress()
    {
        UiHarness ui;
        QVERIFY(ui.load(QStringLiteral("AppRoot.qml")));
        ui.graph.read<shell::Navigator>().replaceAll(QLatin1String(shell::routes::kSplash));
        QTRY_VERIFY(ui.find(QStringLiteral("splashProgress")));
        checkControl(ui, QStringLiteral("splashProgress"), QStringLiteral("Start-up progress"),
                     QAccessible::ProgressBar);
        checkControl(ui, QStringLiteral("splashTitle"), QStringLiteral("Zembrel VPN"), QAccessible::Heading);
        // Asks just for some progress above zero, because the exact value depends on when it is
        // read.
        QTRY_VERIFY(ui.find(QStringLiteral("splashProgress"))->property("value").toDouble() > 0);
    }

private:
    // Declared before the backend, so it is destroyed after it, and the folder with its contents
    // is removed last.
    QTemporaryDir m_profile;
    testsupport::BackendFixture m_backend;
};

// Creates a GUI application, which the windows, clicks and accessible interfaces of these tests
// need.
QTEST_MAIN(ScreensTest)
#include "tst_screens.moc"
