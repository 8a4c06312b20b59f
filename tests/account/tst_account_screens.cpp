/*
 * Drives the sign-up and reset-password screens through a real window against a local test
 * backend, checking what the user sees and what the server receives. Each test opens its own
 * AppWindow on the shared profile folder and settings, navigates to a screen, types and clicks by
 * object name, then compares notices, routes and request counts. Because the backend outlives the
 * single tests and its request log keeps growing, counts are compared with a baseline read earlier
 * in the same test. Effects that arrive through the event loop are awaited with the QTRY macros,
 * while state that must already hold is compared directly.
 */
#include "app/ui/routes.h"
#include "support/backend_fixture.h"
#include "support/screen_fixture.h"
#include "support/test_settings.h"

#include <QTemporaryDir>
#include <QTest>

using screentest::AppWindow;
using screentest::checkControl;

namespace {

// Route arguments that select the compact or the wide layout. The screens opened from the first
// one are expected to keep that choice.
QVariantMap layout(bool compact) { return {{QLatin1String(ui::routes::kCompactArgument), compact}}; }

} // namespace

// One object runs all the tests, so its members are set up once and carry over from test to test
// and from row to row.
class AccountScreensTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Checked first, since the settings are built from this folder's path.
        QVERIFY(m_profile.isValid());
        m_config = screentest::useLocalSettings(m_profile.path(), m_backend);
    }

    // The two layouts differ in wording and in where a successful sign-up leads: wide returns to
    // the sign-in screen, compact stays on sign-up.
    void signUpNamesEveryControlAndCreatesTheAccount_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QString>("consentMessage");
        QTest::addColumn<QString>("successMessage");
        QTest::addColumn<QString>("routeAfter");
        QTest::newRow("wide") << false << "Please accept the User Consent Policy"
                              << "Account created successfully. Please login."
                              << "signIn";
        QTest::newRow("compact") << true << "Please agree to the User Consent Policy to continue"
                                 << "Account created successfully verify your email to login"
                                 << "signUp";
    }

    // Starts at the sign-in screen and follows its link, so the layout has to survive the
    // navigation as well. It then makes two attempts on the same form: one without consent, which
    // must not reach the server, and one with it, which must reach the server exactly once.
    void signUpNamesEveryControlAndCreatesTheAccount()
    {
        QFETCH(bool, compact);
        QFETCH(QString, consentMessage);
        QFETCH(QString, successMessage);
        QFETCH(QString, routeAfter);
        AppWindow app(m_profile.path(), m_config);
        QVERIFY(app.loaded);
        app.navigator().replaceAll(QLatin1String(ui::routes::kSignIn), layout(compact));
        QTRY_VERIFY(app.shows(QStringLiteral("signInSignUp")));
        app.click(QStringLiteral("signInSignUp"));
        QTRY_VERIFY(app.shows(QStringLiteral("signUpSubmit")));
        QCOMPARE(app.navigator().currentRoute(), QStringLiteral("signUp"));

        checkControl(app, QStringLiteral("signUpUserName"), QStringLiteral("Username"), QAccessible::EditableText);
        checkControl(app, QStringLiteral("signUpEmail"), QStringLiteral("Email"), QAccessible::EditableText);
        checkControl(app, QStringLiteral("signUpPassword"), QStringLiteral("Password"), QAccessible::EditableText);
        checkControl(app, QStringLiteral("signUpPasswordVisibilityToggle"), QStringLiteral("Show password"),
                     QAccessible::Button);
        checkControl(app, QStringLiteral("signUpConsent"), QStringLiteral("I agree to the User Consent Policy"),
                     QAccessible::CheckBox);
        checkControl(app, QStringLiteral("signUpConsentPolicy"), QStringLiteral("User Consent Policy"),
                     QAccessible::Link);
        checkControl(app, QStringLiteral("signUpSubmit"), QStringLiteral("Sign Up"), QAccessible::Button);
        checkControl(app, QStringLiteral("signUpLogin"), QStringLiteral("Login"), QAccessible::Link);
        // The Google button belongs to the compact layout only, so its visibility must equal the
        // flag in both rows.
        QCOMPARE(app.shows(QStringLiteral("signUpGoogle")), compact);
        if (compact) {
            checkControl(app, QStringLiteral("signUpGoogle"), QStringLiteral("Continue with Google"),
                         QAccessible::Button);
        }

        // The meter follows the password and hides again when it is cleared.
        QVERIFY(!app.shows(QStringLiteral("signUpStrength")));
        app.typeInto(QStringLiteral("signUpPassword"), QStringLiteral("abcde"));
        QTRY_VERIFY(app.shows(QStringLiteral("signUpStrength")));
        QCOMPARE(app.find(QStringLiteral("signUpStrengthLabel"))->property("text").toString(),
                 QStringLiteral("Weak Password"));
        app.typeInto(QStringLiteral("signUpPassword"), QStringLiteral("fghij"));
        QTRY_COMPARE(app.find(QStringLiteral("signUpStrengthLabel"))->property("text").toString(),
                     QStringLiteral("Strong Password"));

        // Without the consent mark nothing is sent.
        const std::size_t signUpsBefore = m_backend.server().requests("POST", "/api/signup").size();
        app.typeInto(QStringLiteral("signUpUserName"), QStringLiteral("Grace"));
        const QString email = QStringLiteral("grace-%1@example.com").arg(compact ? "compact" : "wide");
        app.typeInto(QStringLiteral("signUpEmail"), email);
        // Enter in the e-mail field takes the keyboard path to submitting; the accepted attempt
        // further down uses the button.
        QTest::keyClick(&app.ui.window, Qt::Key_Return);
        QTRY_VERIFY(app.notices().noticeVisible());
        QCOMPARE(app.notices().noticeMessage(), consentMessage);
        // Compared only once the notice is up, when the attempt has been dealt with and any
        // request would belong to it.
        QCOMPARE(m_backend.server().requests("POST", "/api/signup").size(), signUpsBefore);

        // Reading the policy leaves the mark as it was; Escape closes the dialog.
        app.click(QStringLiteral("signUpConsentPolicy"));
        QTRY_VERIFY(app.shows(QStringLiteral("userConsentClose")));
        QCOMPARE(app.find(QStringLiteral("userConsentStatements"))->property("count").toInt(), 9);
        QTest::keyClick(&app.ui.window, Qt::Key_Escape);
        QTRY_VERIFY(!app.shows(QStringLiteral("userConsentClose")));
        // Clicking the policy link must not toggle the check box beside it.
        QVERIFY(!screentest::accessibleState(app.find(QStringLiteral("signUpConsent"))).checked);

        app.click(QStringLiteral("signUpConsent"));
        QTRY_VERIFY(screentest::accessibleState(app.find(QStringLiteral("signUpConsent"))).checked);
        app.click(QStringLiteral("signUpSubmit"));
        // The wait is longer than the default five seconds, since the request has to reach the
        // backend and be answered first.
        QTRY_COMPARE_WITH_TIMEOUT(app.notices().noticeTitle(), QStringLiteral("Success"), 8000);
        QCOMPARE(app.notices().noticeMessage(), successMessage);
        QTRY_COMPARE(app.navigator().currentRoute(), routeAfter);
        // The route name can change before the new screen object is in place, so the pointer is
        // tested before its property is read, and the whole condition is retried.
        QTRY_VERIFY(app.currentScreen() && app.currentScreen()->property("compact").toBool() == compact);
        QCOMPARE(m_backend.server().requests("POST", "/api/signup").size(), signUpsBefore + 1);
    }

    // Uses the compact layout, because only there is the Google button part of the tab order. The
    // click puts the focus on the first field, and eight Tab presses add eight names, giving the
    // nine entries compared below. A control added to the form or moved in it changes this list.
    void tabWalksTheSignUpFormAsDrawn()
    {
        AppWindow app(m_profile.path(), m_config);
        QVERIFY(app.loaded);
        app.navigator().replaceAll(QLatin1String(ui::routes::kSignUp), layout(true));
        QTRY_VERIFY(app.shows(QStringLiteral("signUpSubmit")));
        app.click(QStringLiteral("signUpUserName"));
        QStringList visited{app.ui.window.activeFocusItem()->objectName()};
        for (int step = 0; step < 8; ++step) {
            QTest::keyClick(&app.ui.window, Qt::Key_Tab);
            visited.append(app.ui.window.activeFocusItem()->objectName());
        }
        QCOMPARE(visited,
                 (QStringList{"signUpUserName", "signUpEmail", "signUpPassword", "signUpPasswordVisibilityToggle",
                              "signUpConsent", "signUpConsentPolicy", "signUpSubmit", "signUpGoogle", "signUpLogin"}));
    }

    // Relies on the backend already holding an account for the demo address. The refusal must show
    // its own notice and leave the user on the sign-up screen.
    void signUpWithATakenEmailSaysTheAccountExists()
    {
        AppWindow app(m_profile.path(), m_config);
        QVERIFY(app.loaded);
        app.navigator().replaceAll(QLatin1String(ui::routes::kSignUp), layout(true));
        QTRY_VERIFY(app.shows(QStringLiteral("signUpSubmit")));
        app.typeInto(QStringLiteral("signUpUserName"), QStringLiteral("Demo"));
        app.typeInto(QStringLiteral("signUpEmail"), QStringLiteral("demo@zembrelvpn.test"));
        app.typeInto(QStringLiteral("signUpPassword"), QStringLiteral("whatever-1"));
        // Without the mark the consent notice would stop the attempt before the server could
        // report the taken address.
        app.click(QStringLiteral("signUpConsent"));
        app.click(QStringLiteral("signUpSubmit"));
        QTRY_COMPARE_WITH_TIMEOUT(app.notices().noticeTitle(), QStringLiteral("Account Exists"), 8000);
        QCOMPARE(app.notices().noticeMessage(),
                 QStringLiteral("This email is already registered. Please use the login screen instead."));
        QCOMPARE(app.navigator().currentRoute(), QStringLiteral("signUp"));
    }

    // Only the text of the link back to sign-in differs between the layouts.
    void resetPasswordAsksForTheEmailAndConfirms_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QString>("backLink");
        QTest::newRow("wide") << false << "Back to Login";
        QTest::newRow("compact") << true << "Back to Login ?";
    }

    // Covers a blank address, a successful request and the two ways back. The navigator depth
    // tells the ways apart: sign-in alone is 1 and opening the reset screen makes it 2. The back
    // arrow removes that screen and returns to 1, whereas "Back to Login" swaps it for a new
    // sign-in screen and stays at 2.
    void resetPasswordAsksForTheEmailAndConfirms()
    {
        QFETCH(bool, compact);
        QFETCH(QString, backLink);
        AppWindow app(m_profile.path(), m_config);
        QVERIFY(app.loaded);
        app.navigator().replaceAll(QLatin1String(ui::routes::kSignIn), layout(compact));
        QTRY_VERIFY(app.shows(QStringLiteral("signInForgotPassword")));
        app.click(QStringLiteral("signInForgotPassword"));
        QTRY_VERIFY(app.shows(QStringLiteral("resetPasswordSubmit")));

        checkControl(app, QStringLiteral("resetPasswordBack"), QStringLiteral("Back"), QAccessible::Button);
        checkControl(app, QStringLiteral("resetPasswordEmail"), QStringLiteral("Enter your email"),
                     QAccessible::EditableText);
        checkControl(app, QStringLiteral("resetPasswordSubmit"), QStringLiteral("Submit"), QAccessible::Button);
        checkControl(app, QStringLiteral("resetPasswordBackToLogin"), backLink, QAccessible::Link);

        // Blanks are no e-mail.
        app.typeInto(QStringLiteral("resetPasswordEmail"), QStringLiteral("   "));
        QTest::keyClick(&app.ui.window, Qt::Key_Return);
        QTRY_VERIFY(app.notices().noticeVisible());
        QCOMPARE(app.notices().noticeMessage(), QStringLiteral("Please enter your email"));
        // Read just before the valid submission, so the later check expects exactly one more
        // request.
        const std::size_t sentBefore = m_backend.server().requests("POST", "/api/forgot-password").size();

        app.typeInto(QStringLiteral("resetPasswordEmail"), QStringLiteral("demo@zembrelvpn.test"));
        app.click(QStringLiteral("resetPasswordSubmit"));
        QTRY_COMPARE_WITH_TIMEOUT(app.notices().noticeTitle(), QStringLiteral("Success"), 8000);
        QCOMPARE(app.notices().noticeMessage(), QStringLiteral("We have emailed your password reset link."));
        QCOMPARE(m_backend.server().requests("POST", "/api/forgot-password").size(), sentBefore + 1);
        // Success does not navigate; the user stays on the reset screen and leaves it by hand.
        QCOMPARE(app.navigator().currentRoute(), QStringLiteral("resetPassword"));

        // The back arrow uncovers the sign-in screen that opened this one.
        app.click(QStringLiteral("resetPasswordBack"));
        QTRY_COMPARE(app.navigator().currentRoute(), QStringLiteral("signIn"));
        QCOMPARE(app.navigator().depth(), 1);

        // "Back to Login" replaces the screen with the sign-in screen of the same layout.
        QTRY_VERIFY(app.shows(QStringLiteral("signInForgotPassword")));
        app.click(QStringLiteral("signInForgotPassword"));
        QTRY_VERIFY(app.shows(QStringLiteral("resetPasswordBackToLogin")));
        app.click(QStringLiteral("resetPasswordBackToLogin"));
        QTRY_COMPARE(app.navigator().currentRoute(), QStringLiteral("signIn"));
        QCOMPARE(app.navigator().depth(), 2);
        // Route and depth alone do not show which screen object is on top, so its object name is
        // awaited before the layout is compared.
        QTRY_VERIFY(app.currentScreen() && app.currentScreen()->objectName() == QStringLiteral("signInScreen"));
        QCOMPARE(app.currentScreen()->property("compact").toBool(), compact);
    }

    // While one account request runs, neither the button nor Enter in a field sends another.
    void oneAccountRequestAtATime_data()
    {
        // Two screens times two ways of making the second attempt give four rows. The field column
        // names the e-mail field, which receives the address and, in the Enter rows, the key
        // press. The withEnter flag affects the second attempt only; the first one is always a
        // click on the button.
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("submit");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("withEnter");
        const QString signUp = QLatin1String(ui::routes::kSignUp);
        const QString reset = QLatin1String(ui::routes::kResetPassword);
        QTest::newRow("sign-up, button") << signUp << "/api/signup"
                                         << "signUpSubmit"
                                         << "signUpEmail" << false;
        QTest::newRow("sign-up, Enter") << signUp << "/api/signup"
                                        << "signUpSubmit"
                                        << "signUpEmail" << true;
        QTest::newRow("reset, button") << reset << "/api/forgot-password"
                                       << "resetPasswordSubmit"
                                       << "resetPasswordEmail" << false;
        QTest::newRow("reset, Enter") << reset << "/api/forgot-password"
                                      << "resetPasswordSubmit"
                                      << "resetPasswordEmail" << true;
    }

    // Pins a slow refusal on the backend, submits once, tries again while the button is busy, and
    // expects a single request in the end. The 1500 ms delay is the window in which the second
    // attempt must fall. The answer is a 422 rather than a success, so the outcome does not depend
    // on where an accepted sign-up would navigate.
    void oneAccountRequestAtATime()
    {
        QFETCH(QString, route);
        QFETCH(QString, path);
        QFETCH(QString, submit);
        QFETCH(QString, field);
        QFETCH(bool, withEnter);
        const std::string backendPath = path.toStdString();
        // The first request is answered late, so the second attempt meets it running.
        m_backend.server().pin("POST", backendPath,
                               {.status = 422,
                                .headers = {{"Content-Type", "application/json"}},
                                .body = R"({"status":false,"message":"Try again later"})",
                                .delay = std::chrono::milliseconds(1500)});
        // The log may already hold requests to this path from earlier tests or rows, so only the
        // increase counts.
        const std::size_t before = m_backend.server().requests("POST", backendPath).size();

        AppWindow app(m_profile.path(), m_config);
        QVERIFY(app.loaded);
        app.navigator().replaceAll(route);
        QTRY_VERIFY(app.shows(submit));
        // Sign-up also needs the consent mark before it sends anything; the reset form has just
        // the e-mail field.
        if (route == QLatin1String(ui::routes::kSignUp)) {
            app.typeInto(QStringLiteral("signUpUserName"), QStringLiteral("Ada"));
            app.typeInto(QStringLiteral("signUpPassword"), QStringLiteral("first-try-2026"));
            app.click(QStringLiteral("signUpConsent"));
        }
        app.typeInto(field, QStringLiteral("ada@example.com"));
        app.click(submit);
        // Both waits are needed before the second attempt: the first shows that the screen regards
        // the request as running, the second that the server has received it.
        QTRY_VERIFY(app.find(submit)->property("busy").toBool());
        QTRY_COMPARE(m_backend.server().requests("POST", backendPath).size(), before + 1);

        if (withEnter) {
            // The click moves the focus into the field, so that Enter is handled there and not by
            // the button clicked before.
            app.click(field);
            QTest::keyClick(&app.ui.window, Qt::Key_Return);
        } else {
            app.click(submit);
        }
        // The first answer arrives; nothing else was sent meanwhile or after.
        QTRY_VERIFY_WITH_TIMEOUT(!app.find(submit)->property("busy").toBool(), 5000);
        // A wrongly sent second request could still be on its way when the button becomes idle;
        // the pause gives it time to show up in the count.
        QTest::qWait(100);
        QCOMPARE(m_backend.server().requests("POST", backendPath).size(), before + 1);
        // The backend is shared, so the pinned answer is removed for whatever runs next.
        m_backend.server().unpin("POST", backendPath);
    }

private:
    // Members are destroyed in reverse order, so the backend goes first and the profile folder is
    // deleted last.
    QTemporaryDir m_profile;
    core::AppConfig m_config;
    testsupport::BackendFixture m_backend;
};

// The test class is defined in a source file, so its generated meta-object code has to be included
// below, after the class definition.
QTEST_MAIN(AccountScreensTest)
#include "tst_account_screens.moc"
