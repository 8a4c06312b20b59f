/*
 * Opens one screen per data row and works it through its accessible interface, then compares the
 * outcome with view-models, routes and backend requests. A row is a ScreenCase: its open step
 * brings the screen up, its headings are awaited, the general checks run over everything shown,
 * and its act step uses the controls. That order matters, because act may leave the screen. Every
 * row has its own window and profile, but all rows share one backend, so counts of its requests
 * have to be relative.
 */
#include "app/account/sign_in_view_model.h"
#include "app/account/sign_up_view_model.h"
#include "app/settings/consent_view_model.h"
#include "app/settings/settings_view_model.h"
#include "app/shell/selected_page.h"
#include "app/ui/app_theme.h"
#include "app/ui/navigator.h"
#include "app/ui/routes.h"
#include "app/ui/theme_mode.h"
#include "support/accessible_driver.h"
#include "support/backend_fixture.h"
#include "support/screen_fixture.h"

#include <QFont>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using screentest::AppWindow;
using testsupport::AccessibleDriver;

namespace {

// For steps that may wait on the backend; longer than the five seconds QTRY_VERIFY allows by
// default.
constexpr int kBackendLimitMs = 8000;

// One screen as assistive technology meets it: how to bring it up, the titles it must announce
// as headings, and what its controls' accessible actions must do (each the same as a click).
struct ScreenCase {
    // A failed QVERIFY in here returns from this function alone, so the caller has to ask
    // currentTestFailed() before it goes on.
    std::function<void(AppWindow &)> open;
    QStringList headings;
    // Runs after the headings have appeared and the general checks have passed, and is free to
    // navigate away.
    std::function<void(AppWindow &, const AccessibleDriver &)> act;
};

// The view-model of type T behind the screen on top of the stack (or a page of the main window).
template<typename T>
T *viewModelOf(AppWindow &app, const char *screenName)
{
    // Null when the screen is not there or has no such view-model below it, so callers verify the
    // result before using it.
    QQuickItem *screen = app.find(QLatin1String(screenName));
    return screen ? screen->findChild<T *>() : nullptr;
}

QString currentRoute(AppWindow &app) { return app.navigator().currentRoute(); }

// A Material icon drawn as text: its ligature name ("chevron_right") must never be read out.
bool isIconGlyph(QAccessibleInterface *control)
{
    // An accessible interface may have no object behind it. The class is compared by name and the
    // font read as a property, so no private Qt Quick header is needed.
    const QObject *object = control->object();
    if (!object || !object->inherits("QQuickText")) {
        return false;
    }
    const QString family = object->property("font").value<QFont>().family();
    return family == ui::AppTheme::iconFontFamily() || family == ui::AppTheme::outlinedIconFontFamily();
}

// What every screen owes assistive technology, whatever its controls.
void checkEverythingShown(const AccessibleDriver &driver)
{
    const QList<QAccessibleInterface *> shown = driver.shown();
    // With an empty list the loop below would check nothing and pass.
    QVERIFY(!shown.isEmpty());
    for (QAccessibleInterface *control : shown) {
        const QString seen = AccessibleDriver::describe(control);

        QVERIFY2(!isIconGlyph(control), qPrintable("an icon glyph is exposed: " + seen));
        // Plain text and other items that cannot take the focus only have to pass the icon check.
        if (!control->state().focusable) {
            continue;
        }
        // Client is the role of a plain area and tells a listener no more than having no role at
        // all.
        QVERIFY2(control->role() != QAccessible::NoRole && control->role() != QAccessible::Client,
                 qPrintable("a focusable item without a role: " + seen));
        // Trimmed, so a name made of spaces counts as missing.
        QVERIFY2(!control->text(QAccessible::Name).trimmed().isEmpty(),
                 qPrintable("a focusable item without a name: " + seen));
        // This really moves the focus from item to item, so an act step must not expect the focus
        // where the screen first put it.
        QVERIFY2(AccessibleDriver::setFocus(control), qPrintable("no \"SetFocus\" action: " + seen));
    }
}

// Selects the page before the main route is shown, so the main window comes up on it. If the
// sign-in fails, only this function returns, and the test function notices the failure after open.
void signInThenShow(AppWindow &app, shell::MainPage page)
{
    QVERIFY(app.signInDemoUser());
    app.ui.graph.read<shell::SelectedPage>().select(page);
    app.navigator().replaceAll(QLatin1String(ui::routes::kMain));
}

// --- the screens ---------------------------------------------------------------------------

ScreenCase consent()
{
    return {
        .open = [](AppWindow &app) { app.navigator().replaceAll(QLatin1String(ui::routes::kConsent)); },
        .headings = {"User Consent"},
        .act =
            [](AppWindow &app, const AccessibleDriver &driver) {
                const QString agreeName = QStringLiteral(
                    "I agree to the User Consent Policy and acknowledge that I have read and understood it.");
                // The policy text is a list with this name; the checkbox and the button are looked
                // up separately because both are used again below.
                QVERIFY(driver.find(QAccessible::List, QStringLiteral("User Consent Policy")));
                QAccessibleInterface *agree = driver.waitFor(QAccessible::CheckBox, agreeName);
                QAccessibleInterface *proceed = driver.waitFor(QAccessible::Button, QStringLiteral("Continue"));
                QVERIFY(agree && proceed);
                auto *viewModel = viewModelOf<settings::ConsentViewModel>(app, "consentScreen");
                QVERIFY(viewModel);
                // Nothing is ticked yet, so Continue has to start out disabled.
                QVERIFY(!AccessibleDriver::enabled(proceed));

                // Toggle and Press tick and untick as a click does; the view-model always agrees.
                QVERIFY(AccessibleDriver::toggle(agree));
                QTRY_VERIFY(AccessibleDriver::state(agree).checked);
                QVERIFY(viewModel->agreed());
                QTRY_VERIFY(AccessibleDriver::enabled(proceed));
                // Press must untick what Toggle ticked. The three actions go on, off, on, so the
                // box ends ticked, as Continue requires.
                QVERIFY(AccessibleDriver::press(agree));
                QTRY_VERIFY(!AccessibleDriver::state(agree).checked);
                QVERIFY(!viewModel->agreed());
                QTRY_VERIFY(!AccessibleDriver::enabled(proceed));
                QVERIFY(AccessibleDriver::press(agree));
                QTRY_VERIFY(viewModel->agreed());
                QVERIFY(AccessibleDriver::state(agree).checked);

                QVERIFY(AccessibleDriver::press(proceed));
                // Continue leads to the sign-in screen, and the longer limit leaves room for the
                // backend.
                QTRY_COMPARE_WITH_TIMEOUT(currentRoute(app), QStringLiteral("signIn"), kBackendLimitMs);
            },
    };
}

// Both layouts share one act step and differ only in the route argument and the headings: two for
// the wide layout, one for the compact. The flag is captured by value because the case outlives
// this call.
ScreenCase signIn(bool compact, QStringList headings)
{
    return {
        .open =
            [compact](AppWindow &app) {
                app.navigator().replaceAll(QLatin1String(ui::routes::kSignIn),
                                           {{QLatin1String(ui::routes::kCompactArgument), compact}});
            },
        .headings = std::move(headings),
        .act =
            [](AppWindow &app, const AccessibleDriver &driver) {
                QAccessibleInterface *email = driver.waitFor(QAccessible::EditableText, QStringLiteral("Email"));
                QAccessibleInterface *password = driver.waitFor(QAccessible::EditableText, QStringLiteral("Password"));
                QVERIFY(email && password);
                // The state that tells assistive technology not to read the typed characters out.
                // Showing the password below has to clear it.
                QVERIFY(AccessibleDriver::state(password).passwordEdit);
                auto *viewModel = viewModelOf<account::SignInViewModel>(app, "signInScreen");
                QVERIFY(viewModel);

                QVERIFY(driver.press(QAccessible::Button, QStringLiteral("Show password")));
                // The same button changes its name with what it will do next, so the new name
                // shows that the press took effect.
                QVERIFY(driver.appears(QAccessible::Button, QStringLiteral("Hide password")));
                QTRY_VERIFY(!AccessibleDriver::state(password).passwordEdit);

                QAccessibleInterface *remember = driver.waitFor(QAccessible::CheckBox, QStringLiteral("Remember me"));
                // The starting value is read instead of assumed, so the check holds whether the
                // box begins ticked or not.
                const bool remembered = viewModel->rememberMe();
                QVERIFY(AccessibleDriver::toggle(remember));
                QTRY_COMPARE(viewModel->rememberMe(), !remembered);
                QCOMPARE(bool(AccessibleDriver::state(remember).checked), !remembered);

                // A refused sign-in is spoken where the person is; the focus does not move.
                QVERIFY(driver.enterText(email, QStringLiteral("nobody@example.com")));
                // Entered last, which leaves the focus in this field; the check after the refusal
                // expects to find it still here.
                QVERIFY(driver.enterText(password, QStringLiteral("wrong")));
                QVERIFY(driver.press(QAccessible::Button, QStringLiteral("Login")));
                // Only the start of the message is compared, so the wording after "Error: " is
                // left open.
                QVERIFY(driver.waitForPrefix(QAccessible::AlertMessage, QStringLiteral("Error: "), kBackendLimitMs));
                QVERIFY(AccessibleDriver::state(password).focused);
                QCOMPARE(currentRoute(app), QStringLiteral("signIn"));

                // The view-model must have finished with the refused attempt before the link is
                // used.
                QTRY_VERIFY(!viewModel->busy());
                QVERIFY(driver.press(QAccessible::Link, QStringLiteral("Sign Up")));
                QTRY_COMPARE(currentRoute(app), QStringLiteral("signUp"));
            },
    };
}

// Covers the consent box, the policy shown over the form, and the way back to sign-in. No account
// is created.
ScreenCase signUp()
{
    return {
        .open = [](AppWindow &app) { app.navigator().replaceAll(QLatin1String(ui::routes::kSignUp)); },
        .headings = {"Start Your Journey", "Create Account"},
        .act =
            [](AppWindow &app, const AccessibleDriver &driver) {
                auto *viewModel = viewModelOf<account::SignUpViewModel>(app, "signUpScreen");
                QVERIFY(viewModel);
                QAccessibleInterface *consentMark =
                    driver.waitFor(QAccessible::CheckBox, QStringLiteral("I agree to the User Consent Policy"));
                // Ticked before the policy is opened, so that the later check can tell whether
                // reading it changed the mark.
                QVERIFY(AccessibleDriver::toggle(consentMark));
                QTRY_VERIFY(viewModel->consentTicked());
                QVERIFY(AccessibleDriver::state(consentMark).checked);

                // The policy opens over the form, with its own heading, and closes again.
                QVERIFY(driver.press(QAccessible::Link, QStringLiteral("User Consent Policy")));
                QVERIFY(driver.appears(QAccessible::Heading, QStringLiteral("User Consent")));
                QVERIFY(driver.find(QAccessible::List, QStringLiteral("User Consent Policy")));
                QVERIFY(driver.press(QAccessible::Button, QStringLiteral("Close")));
                // The heading has to be gone before the test goes on to the form's own Login link.
                QTRY_VERIFY(!driver.find(QAccessible::Heading, QStringLiteral("User Consent")));
                QVERIFY(viewModel->consentTicked()); // reading the policy changes nothing

                QVERIFY(driver.press(QAccessible::Link, QStringLiteral("Login")));
                QTRY_COMPARE(currentRoute(app), QStringLiteral("signIn"));
            },
    };
}

ScreenCase resetPassword()
{
    return {
        .open =
            [](AppWindow &app) {
                // The sign-in screen goes underneath first, so that Back has a route to return to.
                app.navigator().replaceAll(QLatin1String(ui::routes::kSignIn));
                // The value push() returns is kept in a named variable but not awaited, since the
                // screen has to stay open for the checks.
                [[maybe_unused]] auto closed = app.navigator().push(QLatin1String(ui::routes::kResetPassword));
            },
        .headings = {"Reset Your Password", "Forgot Password?"},
        .act =
            [](AppWindow &app, const AccessibleDriver &driver) {
                QVERIFY(driver.waitFor(QAccessible::EditableText, QStringLiteral("Enter your email")));
                // The email field is still empty, so Submit has to be answered with an alert, and
                // the screen stays open for Back.
                QVERIFY(driver.press(QAccessible::Button, QStringLiteral("Submit")));
                QVERIFY(driver.appears(QAccessible::AlertMessage, QStringLiteral("Error: Please enter your email")));
                QVERIFY(driver.press(QAccessible::Button, QStringLiteral("Back")));
                QTRY_COMPARE(currentRoute(app), QStringLiteral("signIn"));
            },
    };
}

// The case keeps a reference to the backend, which must therefore outlive it; the test class holds
// it as a member.
ScreenCase myAccount(testsupport::BackendFixture &backend)
{
    return {
        .open = [](AppWindow &app) { signInThenShow(app, shell::MainPage::MyAccount); },
        .headings = {"Zembrel VPN", "My Profile", "Security & Details", "All Devices"},
        .act =
            [&backend](AppWindow &app, const AccessibleDriver &driver) {
                QAccessibleInterface *accountTab = driver.waitFor(QAccessible::PageTab, QStringLiteral("My Account"));
                QVERIFY(accountTab);
                // A page tab reports that it is the current one through its checked state.
                QVERIFY(AccessibleDriver::state(accountTab).checked);

                // Refresh asks the backend again.
                QTRY_VERIFY_WITH_TIMEOUT(driver.find(QAccessible::Button, QStringLiteral("Refresh devices"))
                                             && AccessibleDriver::enabled(
                                                 driver.find(QAccessible::Button, QStringLiteral("Refresh devices"))),
                                         kBackendLimitMs);
                // Earlier rows use the same backend, so the count starts from what is already
                // there: with 3 requests recorded, one refresh has to make it 4.
                const std::size_t loads = backend.server().requests("GET", "/api/devices").size();
                QVERIFY(driver.press(QAccessible::Button, QStringLiteral("Refresh devices")));
                QTRY_COMPARE_WITH_TIMEOUT(backend.server().requests("GET", "/api/devices").size(), loads + 1,
                                          kBackendLimitMs);

                // The menu's tabs switch pages.
                QVERIFY(driver.press(QAccessible::PageTab, QStringLiteral("Settings")));
                QVERIFY(driver.appears(QAccessible::Heading, QStringLiteral("Settings")));
                // The heading shows what is on screen and this the selected page in the graph; the
                // two have to agree.
                QCOMPARE(app.ui.graph.read<shell::SelectedPage>().value(), shell::MainPage::Settings);
                QVERIFY(AccessibleDriver::state(driver.find(QAccessible::PageTab, QStringLiteral("Settings"))).checked);
                QVERIFY(driver.press(QAccessible::PageTab, QStringLiteral("My Account")));
                QVERIFY(driver.appears(QAccessible::Heading, QStringLiteral("My Profile")));

                // Logout asks first; "Cancel" answers no, "Log Out" yes.
                QVERIFY(driver.press(QAccessible::Button, QStringLiteral("Logout")));
                QVERIFY(driver.appears(QAccessible::Heading, QStringLiteral("Log Out")));
                QVERIFY(driver.press(QAccessible::Button, QStringLiteral("Cancel")));
                // The question has to be gone before Logout is pressed again, or the second round
                // could meet the first one's heading and buttons.
                QTRY_VERIFY(!driver.find(QAccessible::Heading, QStringLiteral("Log Out")));
                QCOMPARE(currentRoute(app), QStringLiteral("main"));
                QVERIFY(driver.press(QAccessible::Button, QStringLiteral("Logout")));
                QVERIFY(driver.press(QAccessible::Button, QStringLiteral("Log Out")));
                QTRY_COMPARE_WITH_TIMEOUT(currentRoute(app), QStringLiteral("signIn"), kBackendLimitMs);
            },
    };
}

// Compares each control with the view-model or the graph as well as with its own accessible state,
// so a control that only looks changed fails.
ScreenCase settingsPage()
{
    return {
        .open = [](AppWindow &app) { signInThenShow(app, shell::MainPage::Settings); },
        .headings = {"Settings", "Vpn Setting", "General", "Support & Info"},
        .act =
            [](AppWindow &app, const AccessibleDriver &driver) {
                auto *viewModel = viewModelOf<settings::SettingsViewModel>(app, "settingsScreen");
                QVERIFY(viewModel);
                QAccessibleInterface *killSwitch = driver.waitFor(QAccessible::CheckBox, QStringLiteral("Kill Switch"));
                QAccessibleInterface *autoConnect =
                    driver.waitFor(QAccessible::CheckBox, QStringLiteral("Auto-Connect"));
                QVERIFY(killSwitch && autoConnect);
                const bool killSwitchWas = viewModel->killSwitch();
                // Toggle is used on this switch and Press on the next, so both actions are tried.
                // Each check expects the opposite of the value read just before.
                QVERIFY(AccessibleDriver::toggle(killSwitch));
                QTRY_COMPARE(viewModel->killSwitch(), !killSwitchWas);
                QCOMPARE(bool(AccessibleDriver::state(killSwitch).checked), !killSwitchWas);
                const bool autoConnectWas = viewModel->autoConnect();
                QVERIFY(AccessibleDriver::press(autoConnect));
                QTRY_COMPARE(viewModel->autoConnect(), !autoConnectWas);
                QCOMPARE(bool(AccessibleDriver::state(autoConnect).checked), !autoConnectWas);

                // The appearance choices apply at once and say which one is chosen.
                QVERIFY(driver.press(QAccessible::RadioButton, QStringLiteral("Dark")));
                QTRY_COMPARE(app.ui.graph.read<ui::AppThemeMode>().value(), ui::ThemeMode::Dark);
                QTRY_VERIFY(
                    AccessibleDriver::state(driver.find(QAccessible::RadioButton, QStringLiteral("Dark"))).checked);
                // Toggle on a radio button has to choose it, as Press does. "Auto" stands for
                // ThemeMode::System.
                QVERIFY(driver.toggle(QAccessible::RadioButton, QStringLiteral("Auto")));
                QTRY_COMPARE(app.ui.graph.read<ui::AppThemeMode>().value(), ui::ThemeMode::System);
                // Choosing one option has to clear the other, so Dark is looked up again and must
                // no longer be checked.
                QTRY_VERIFY(
                    !AccessibleDriver::state(driver.find(QAccessible::RadioButton, QStringLiteral("Dark"))).checked);

                // The last step, because it leaves the settings page for the feedback route.
                QVERIFY(driver.press(QAccessible::Button, QStringLiteral("Feedback")));
                QTRY_COMPARE(currentRoute(app), QStringLiteral("feedback"));
            },
    };
}

ScreenCase feedback()
{
    return {
        .open =
            [](AppWindow &app) {
                // Signs in and puts the main window underneath, which is why Back at the end leads
                // to "main".
                signInThenShow(app, shell::MainPage::Settings);
                [[maybe_unused]] auto closed = app.navigator().push(QLatin1String(ui::routes::kFeedback));
            },
        .headings = {"Contact Us", "Talk to support", "Send us a message"},
        .act =
            [](AppWindow &app, const AccessibleDriver &driver) {
                for (const char *field : {"Email", "Subject", "Message"}) {
                    // The field's name is the failure message, so the log tells which of the three
                    // is missing.
                    QVERIFY2(driver.waitFor(QAccessible::EditableText, QLatin1String(field)), field);
                }
                // Nothing has been typed into the form, so it has to refuse and say so in an
                // alert.
                QVERIFY(driver.press(QAccessible::Button, QStringLiteral("Submit Message")));
                QVERIFY(driver.appears(QAccessible::AlertMessage, QStringLiteral("Please fill in all fields")));
                QVERIFY(driver.press(QAccessible::Button, QStringLiteral("Back")));
                QTRY_COMPARE(currentRoute(app), QStringLiteral("main"));
            },
    };
}

ScreenCase update()
{
    return {
        .open =
            [](AppWindow &app) {
                // The splash screen lies underneath and is what "Skip for now" returns to.
                app.navigator().replaceAll(QLatin1String(ui::routes::kSplash));
                // The versions and the forced flag are passed as route arguments, so the test sets
                // them itself. With forced false, the screen has to offer a way past the update.
                [[maybe_unused]] auto closed = app.navigator().push(
                    QLatin1String(ui::routes::kUpdate),
                    {{"latestVersion", "1.2.10"}, {"currentVersion", "1.2.7"}, {"forced", false}, {"message", ""}});
            },
        .headings = {"Zembrel VPN", "Update Available"},
        .act =
            [](AppWindow &app, const AccessibleDriver &driver) {
                // Only looked for, not pressed; the test leaves through the skip button.
                QVERIFY(driver.waitFor(QAccessible::Button, QStringLiteral("Update Now")));
                QVERIFY(driver.press(QAccessible::Button, QStringLiteral("Skip for now")));
                QTRY_COMPARE(currentRoute(app), QStringLiteral("splash"));
            },
    };
}

ScreenCase splash()
{
    return {
        .open = [](AppWindow &app) { app.navigator().replaceAll(QLatin1String(ui::routes::kSplash)); },
        .headings = {"Zembrel VPN"},
        .act =
            [](AppWindow &, const AccessibleDriver &driver) {
                // Looked up once without waiting, since the heading has already appeared by the
                // time act runs.
                QVERIFY(driver.find(QAccessible::ProgressBar, QStringLiteral("Start-up progress")));
            },
    };
}

} // namespace

// Lets a ScreenCase be a test data column. The macro specialises a Qt template, so it has to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(ScreenCase)

// Every screen but Home, driven only the way assistive technology drives it.
class AccessibilityTest final : public QObject {
    Q_OBJECT
private slots:
    // As with a screen reader running before the client starts.
    void initTestCase() { QAccessible::setActive(true); }

    void everyScreenServesAssistiveTechnology_data()
    {
        // The rows only build the cases; their functions run later, when the test function reaches
        // that row.
        QTest::addColumn<ScreenCase>("screen");
        QTest::newRow("consent") << consent();
        QTest::newRow("sign-in wide") << signIn(false, {"Welcome Back!", "Login to Your Account"});
        QTest::newRow("sign-in compact") << signIn(true, {"Welcome Back"});
        QTest::newRow("sign-up") << signUp();
        QTest::newRow("password reset") << resetPassword();
        // Needs the backend itself, because its act step counts the requests for devices.
        QTest::newRow("my account") << myAccount(m_backend);
        QTest::newRow("settings") << settingsPage();
        QTest::newRow("feedback") << feedback();
        QTest::newRow("update") << update();
        QTest::newRow("splash") << splash();
    }

    void everyScreenServesAssistiveTechnology()
    {
        QFETCH(ScreenCase, screen);
        // A new directory for each row, so settings saved by one screen do not reach the next. It
        // is declared before the window and so is removed after it.
        QTemporaryDir profile;
        AppWindow app(profile.path(), screentest::useLocalSettings(profile.path(), m_backend));
        QVERIFY(app.loaded);
        screen.open(app);
        // QVERIFY inside open returns only from open, so without this check the row would go on
        // with a screen that never came up.
        if (QTest::currentTestFailed()) {
            return;
        }
        const AccessibleDriver driver(&app.ui.window);

        // Waited for one by one with the backend limit, as some headings may appear only once data
        // has loaded.
        for (const QString &heading : std::as_const(screen.headings)) {
            QVERIFY2(driver.waitFor(QAccessible::Heading, heading, kBackendLimitMs),
                     qPrintable(heading + " is not a heading"));
        }
        // Waits for the screen stack to settle, so that the general checks do not meet a screen
        // that is still changing.
        QTRY_VERIFY(!app.ui.find(QStringLiteral("screenStack"))->property("busy").toBool());
        checkEverythingShown(driver);
        // The checks return early from their own function too, and act should not run on a screen
        // that failed them.
        if (QTest::currentTestFailed()) {
            return;
        }
        screen.act(app, driver);
    }

private:
    // One server for the whole run, so its list of requests keeps growing from row to row.
    testsupport::BackendFixture m_backend;
};

QTEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
