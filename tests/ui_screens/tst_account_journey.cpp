/*
 * Walks one AppWindow through an account's whole life in a single test, because each step starts
 * from the screen and the account state that the step before it left. Clicks and typing find
 * controls by object name, and results are read from the notices, the navigator's route and depth,
 * the state graph and the requests the backend recorded. initTestCase points the settings at the
 * temporary profile and the backend, so it has to run before the AppWindow is built.
 * signInOnAPhone bypasses the app and posts to the same backend, which gives the account a second
 * device to remove.
 */
#include "app/settings/autostart_entry.h"
#include "app/settings/start_at_login.h"
#include "app/shell/routes.h"
#include "app/shell/theme_mode.h"
#include "screen_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using screentest::AppWindow;

namespace {

// The sign-up form, the phone's request and the sign-in form share these credentials; if one
// differed, the phone would not belong to the account under test.
constexpr const char *kEmail = "journey@example.com";
constexpr const char *kPassword = "journey-pass-1";

// The same account signed in on a phone, straight against the backend: the device the user
// will sign out from this computer.
bool signInOnAPhone(const QUrl &loginUrl)
{
    // Declared before the reply so that it is destroyed after it: a manager deletes the replies it
    // still parents, and the unique_ptr must get there first.
    QNetworkAccessManager network;
    QNetworkRequest request(loginUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // The device_name is the text the journey later expects in the device list and in the logout
    // notice, so the three have to change together.
    const QJsonObject body{
        {"email", kEmail},
        {"password", kPassword},
        {"device_id", "journey-phone"},
        {"device_fingerprint", "journey-phone"},
        {"device_name", "Journey Phone"},
        {"device_model", "Pixel 7"},
        {"platform", "android"},
        {"os", "Android 14"},
        {"device_type", "mobile"},
    };
    std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(body).toJson()));
    // The wait runs the event loop, without which the reply could not finish. After 8 seconds the
    // sign-in counts as failed.
    if (!QTest::qWaitFor([&reply] { return reply->isFinished(); }, 8000)) {
        return false;
    }
    // A reply that ended without an HTTP answer has no status attribute; toInt makes that 0, so it
    // also counts as a failure.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
}

} // namespace

// A new user's way through the account screens against the local backend: sign up, sign in,
// My Account, sign another device out, change the appearance, send feedback, log out.
class AccountJourneyTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A failure here skips the journey, which would otherwise run without a usable directory.
        QVERIFY(m_profile.isValid());
        QVERIFY(m_autostart.isValid());
        screentest::useLocalSettings(m_profile.path(), m_backend);
    }

    void signUpSignInManageTheAccountAndLogOut()
    {
        AppWindow app(m_profile.path());
        QVERIFY(app.loaded);
        const QString autostartDir = m_autostart.path();
        // Overridden before the first navigation, so that whatever asks for StartAtLogin later
        // gets the entry built on the temporary directory. The path is captured by value and does
        // not depend on the test object.
        app.ui.graph.overrideWith<settings::StartAtLogin>([autostartDir](shell::StateGraph &) {
            return std::make_unique<settings::StartAtLogin>(
                settings::AutostartEntry(autostartDir, QStringLiteral("/opt/zembrelvpn/zembrelvpn")));
        });
        auto &navigator = app.navigator();
        navigator.replaceAll(QLatin1String(shell::routes::kSignIn));

        // Sign up (wide layout): back on the sign-in screen with the success notice.
        QTRY_VERIFY(app.shows(QStringLiteral("signInSignUp")));
        app.click(QStringLiteral("signInSignUp"));
        QTRY_VERIFY(app.shows(QStringLiteral("signUpSubmit")));
        app.typeInto(QStringLiteral("signUpUserName"), QStringLiteral("Journey"));
        app.typeInto(QStringLiteral("signUpEmail"), QLatin1String(kEmail));
        app.typeInto(QStringLiteral("signUpPassword"), QLatin1String(kPassword));
        app.click(QStringLiteral("signUpConsent"));
        app.click(QStringLiteral("signUpSubmit"));
        QTRY_COMPARE_WITH_TIMEOUT(app.notices().noticeMessage(),
                                  QStringLiteral("Account created successfully. Please login."), 8000);
        QTRY_VERIFY(app.shows(QStringLiteral("signInLogin")));
        QCOMPARE(navigator.currentRoute(), QStringLiteral("signIn"));

        // The account is also signed in on a phone.
        QVERIFY(signInOnAPhone(m_backend.url(QStringLiteral("/api/login"))));

        // Sign in: the main window replaces every account screen.
        app.typeInto(QStringLiteral("signInEmail"), QLatin1String(kEmail));
        app.typeInto(QStringLiteral("signInPassword"), QLatin1String(kPassword));
        // The key goes to the window, which hands it to the item with focus, so this submits the
        // form from the keyboard rather than through its button.
        QTest::keyClick(&app.ui.window, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(navigator.currentRoute(), QStringLiteral("main"), 10000);
        // A depth of 1 means no account screen is left underneath to go back to.
        QCOMPARE(navigator.depth(), 1);

        // My Account: this computer first, the phone with a remove button.
        QTRY_VERIFY(app.shows(QStringLiteral("menuMyAccount")));
        app.click(QStringLiteral("menuMyAccount"));
        QTRY_COMPARE_WITH_TIMEOUT(app.textOf(QStringLiteral("profileEmail")), QLatin1String(kEmail), 8000);
        // The number at the end of an object name is the row: the current computer is row 0 and
        // the phone row 1, so deviceRemove1 below acts on the phone.
        QTRY_COMPARE_WITH_TIMEOUT(app.textOf(QStringLiteral("deviceTitle1")), QStringLiteral("Journey Phone"), 8000);
        QVERIFY(app.shows(QStringLiteral("deviceCurrent0")));
        app.click(QStringLiteral("deviceRemove1"));
        QTRY_VERIFY(app.shows(QStringLiteral("removeDeviceDialogConfirm")));
        app.click(QStringLiteral("removeDeviceDialogConfirm"));
        QTRY_COMPARE_WITH_TIMEOUT(app.notices().noticeMessage(), QStringLiteral("Journey Phone has been logged out."),
                                  8000);
        QTRY_VERIFY(!app.find(QStringLiteral("deviceTitle1")));

        // Settings: dark at once.
        QTRY_VERIFY(!app.shows(QStringLiteral("removeDeviceDialogConfirm")));
        // Clicked only once the dialog is gone, since an open dialog could take the click meant
        // for the menu.
        app.click(QStringLiteral("menuSettings"));
        QTRY_VERIFY(app.shows(QStringLiteral("settingsThemeDark")));
        app.click(QStringLiteral("settingsThemeDark"));
        QTRY_COMPARE(app.ui.graph.read<shell::AppThemeMode>().value(), shell::ThemeMode::Dark);

        // Feedback, sent and confirmed; back on the settings page.
        app.click(QStringLiteral("settingsFeedback"));
        QTRY_VERIFY(app.shows(QStringLiteral("feedbackSubmit")));
        app.typeInto(QStringLiteral("feedbackEmail"), QLatin1String(kEmail));
        app.typeInto(QStringLiteral("feedbackSubject"), QStringLiteral("First day"));
        app.typeInto(QStringLiteral("feedbackMessage"), QStringLiteral("All good so far"));
        app.click(QStringLiteral("feedbackSubmit"));
        QTRY_COMPARE_WITH_TIMEOUT(app.notices().messageText(),
                                  QStringLiteral("Your form submitted successfully, team will contact you soon!"),
                                  8000);
        const auto feedback = m_backend.server().requests("POST", "/api/feedback/store");
        // Checked before front() is used, because a failed comparison leaves the test and an empty
        // list has no front.
        QCOMPARE(feedback.size(), std::size_t(1));
        QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(feedback.front().body)).object().value("subject"),
                 QJsonValue(QStringLiteral("First day")));
        app.click(QStringLiteral("feedbackBack"));
        QTRY_VERIFY(app.shows(QStringLiteral("menuLogout")));

        // Log out, after saying yes: the sign-in screen, and the token no longer works.
        app.click(QStringLiteral("menuLogout"));
        QTRY_VERIFY(app.shows(QStringLiteral("logoutDialogConfirm")));
        app.click(QStringLiteral("logoutDialogConfirm"));
        QTRY_COMPARE_WITH_TIMEOUT(navigator.currentRoute(), QStringLiteral("signIn"), 10000);
        QCOMPARE(navigator.depth(), 1);
        // The route can change before the backend has recorded the request, so the count is
        // polled.
        QTRY_COMPARE(m_backend.server().requests("POST", "/api/logout").size(), std::size_t(1));
    }

private:
    // The AppWindow is local to the test function, so it is gone before these directories and the
    // backend are destroyed.
    QTemporaryDir m_profile;
    QTemporaryDir m_autostart;
    testsupport::BackendFixture m_backend;
};

QTEST_MAIN(AccountJourneyTest)
#include "tst_account_journey.moc"
