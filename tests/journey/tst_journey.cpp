#include "support/backend_fixture.h"
#include "support/key_typing.h"
#include "support/running_app.h"

#include "app/core/state_graph.h"
#include "app/ui/theme_mode.h"

#include <QAccessible>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using namespace std::chrono_literals;

// The splash screen alone stays two seconds; sign-in, the catalogue and a simulated tunnel a
// few more each.
constexpr int kStepLimitMs = 8000;

constexpr const char *kNewEmail = "first-day@example.com";
constexpr const char *kNewPassword = "first-day-2026";

QString accessibleName(QQuickItem *item)
{
    QAccessibleInterface *accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// The new account signed in on a phone as well, straight against the backend: the device the
// person signs out from this computer later.
bool signInOnAPhone(const QUrl &loginUrl)
{
    QNetworkAccessManager network;
    QNetworkRequest request(loginUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QJsonObject body{
        {"email", kNewEmail},
        {"password", kNewPassword},
        {"device_id", "first-day-phone"},
        {"device_fingerprint", "first-day-phone"},
        {"device_name", "Phone"},
        {"device_model", "Pixel 7"},
        {"platform", "android"},
        {"os", "Android 14"},
        {"device_type", "mobile"},
    };
    std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(body).toJson()));
    if (!QTest::qWaitFor([&reply] { return reply->isFinished(); }, kStepLimitMs)) {
        return false;
    }
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
}

} // namespace

// A person's first day with the client, in one process against the local backend and the
// simulated tunnel: start, consent, sign up, sign in, pick a location, connected, disconnect,
// sign the phone out on My Account, dark appearance, feedback, log out.
class JourneyTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_profile.isValid());
        QAccessible::setActive(true);
    }

    void fromFirstStartToLogout()
    {
        uitest::RunningApp app({.profileDir = m_profile.path(), .backendUrl = m_backend.baseUrl()});
        QVERIFY(app.start());
        auto item = [&app](const char *name) { return app.find(QLatin1String(name)); };
        auto shown = [&app](const char *name) { return app.find(QLatin1String(name)) != nullptr; };

        // The splash screen runs its checks, then asks for consent on a first start.
        QTRY_COMPARE(app.currentScreen(), QStringLiteral("splashScreen"));
        QTRY_VERIFY(item("splashProgress")->property("value").toDouble() > 0);
        QTRY_COMPARE_WITH_TIMEOUT(app.currentScreen(), QStringLiteral("consentScreen"), kStepLimitMs);
        QTRY_VERIFY(shown("consentContinue"));
        QVERIFY(!item("consentContinue")->isEnabled());
        app.click(item("consentAgree"));
        QTRY_VERIFY(item("consentContinue")->isEnabled());
        app.click(item("consentContinue"));

        // The compact sign-in leads to the compact sign-up: a new account, the consent ticked.
        QTRY_COMPARE_WITH_TIMEOUT(app.currentScreen(), QStringLiteral("signInScreen"), kStepLimitMs);
        QTRY_VERIFY(shown("signInSignUp"));
        QCOMPARE(item("signInScreen")->property("compact").toBool(), true);
        app.click(item("signInSignUp"));
        QTRY_COMPARE(app.currentScreen(), QStringLiteral("signUpScreen"));
        QTRY_VERIFY(shown("signUpSubmit"));
        app.click(item("signUpUserName"));
        uitest::typeText(&app.window(), QStringLiteral("Robin"));
        app.click(item("signUpEmail"));
        uitest::typeText(&app.window(), QLatin1String(kNewEmail));
        app.click(item("signUpPassword"));
        uitest::typeText(&app.window(), QLatin1String(kNewPassword));
        QTRY_COMPARE(item("signUpStrengthLabel")->property("text").toString(), QStringLiteral("Strong Password"));
        app.click(item("signUpConsent"));
        app.click(item("signUpSubmit"));
        QTRY_VERIFY_WITH_TIMEOUT(shown("noticeTitle"), kStepLimitMs);
        QTRY_COMPARE(item("noticeMessage")->property("text").toString(),
                     QStringLiteral("Account created successfully verify your email to login"));
        QVERIFY(signInOnAPhone(m_backend.url(QStringLiteral("/api/login"))));

        // "Login" goes back to the compact sign-in; Enter in the password field signs in.
        app.click(item("signUpLogin"));
        QTRY_COMPARE(app.currentScreen(), QStringLiteral("signInScreen"));
        QTRY_VERIFY(shown("signInPassword"));
        QCOMPARE(item("signInScreen")->property("compact").toBool(), true);
        app.click(item("signInEmail"));
        uitest::typeText(&app.window(), QLatin1String(kNewEmail));
        app.click(item("signInPassword"));
        uitest::typeText(&app.window(), QLatin1String(kNewPassword));
        QTest::keyClick(&app.window(), Qt::Key_Return);

        // The main window on its Home page, with the catalogue in the panel.
        QTRY_COMPARE_WITH_TIMEOUT(app.currentScreen(), QStringLiteral("mainWindow"), kStepLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(shown("locationsList"), kStepLimitMs);
        QCOMPARE(accessibleName(item("powerButton")), QStringLiteral("Connect"));
        QCOMPARE(accessibleName(item("protectionBadge")), QStringLiteral("UNPROTECTED"));

        // Search narrows the list; picking a location connects to it. (The sign-up's notice
        // is gone by then.)
        QTRY_VERIFY_WITH_TIMEOUT(!shown("noticeTitle"), kStepLimitMs);
        app.click(item("locationSearchField"));
        uitest::typeText(&app.window(), QStringLiteral("mexico"));
        QTRY_VERIFY(shown("locationRowButton_3"));
        app.click(item("locationRowButton_3"));
        QTRY_COMPARE_WITH_TIMEOUT(accessibleName(item("statusText")), QStringLiteral("Connected"), kStepLimitMs);
        QCOMPARE(accessibleName(item("powerButton")), QStringLiteral("Disconnect"));
        QCOMPARE(accessibleName(item("protectionBadge")), QStringLiteral("PROTECTED"));
        QCOMPARE(accessibleName(item("locationPill")), QStringLiteral("Mexico"));
        QVERIFY(QAccessible::queryAccessibleInterface(item("locationRowButton_3"))->state().selected);
        QTRY_VERIFY(accessibleName(item("ipLine")).startsWith(QLatin1String("Your IP: ")));

        // The power button disconnects.
        app.click(item("powerButton"));
        QTRY_COMPARE_WITH_TIMEOUT(accessibleName(item("powerButton")), QStringLiteral("Connect"), kStepLimitMs);
        QCOMPARE(accessibleName(item("statusText")), QStringLiteral("Not Connected"));
        QCOMPARE(accessibleName(item("protectionBadge")), QStringLiteral("UNPROTECTED"));

        // My Account: this computer first with its badge; the phone is signed out after a yes.
        app.click(item("menuMyAccount"));
        QTRY_COMPARE_WITH_TIMEOUT(item("profileEmail")->property("text").toString(), QLatin1String(kNewEmail),
                                  kStepLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(shown("deviceRemove1"), kStepLimitMs);
        QVERIFY(shown("deviceCurrent0"));
        QCOMPARE(item("deviceTitle1")->property("text").toString(), QStringLiteral("Phone"));
        app.click(item("deviceRemove1"));
        QTRY_VERIFY(shown("removeDeviceDialogConfirm"));
        app.click(item("removeDeviceDialogConfirm"));
        QTRY_VERIFY_WITH_TIMEOUT(shown("noticeMessage")
                                     && item("noticeMessage")->property("text").toString()
                                            == QStringLiteral("Phone has been logged out."),
                                 kStepLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(shown("deviceCurrent0") && !shown("deviceTitle1"), kStepLimitMs);

        // Settings: the dark appearance at once, and the privacy policy in the browser. (The
        // dialog's dimmed background takes clicks until it has faded out.)
        QTRY_VERIFY(!shown("removeDeviceDialogConfirm"));
        QTest::qWait(400);
        app.click(item("menuSettings"));
        QTRY_VERIFY(shown("settingsThemeDark"));
        app.click(item("settingsThemeDark"));
        QTRY_COMPARE(app.graph().read<ui::AppThemeMode>().value(), ui::ThemeMode::Dark);
        app.click(item("settingsPrivacyPolicy"));
        QTRY_COMPARE(app.launchedUrls().size(), 1);
        QVERIFY(app.launchedUrls().first().endsWith(QLatin1String("/privacy-policy/")));

        // Feedback from the settings page, then back.
        app.click(item("settingsFeedback"));
        QTRY_COMPARE(app.currentScreen(), QStringLiteral("feedbackScreen"));
        QTRY_VERIFY(shown("feedbackSubmit"));
        app.click(item("feedbackEmail"));
        uitest::typeText(&app.window(), QLatin1String(kNewEmail));
        app.click(item("feedbackSubject"));
        uitest::typeText(&app.window(), QStringLiteral("First day"));
        app.click(item("feedbackMessage"));
        uitest::typeText(&app.window(), QStringLiteral("Connected on the first try"));
        app.click(item("feedbackSubmit"));
        QTRY_COMPARE_WITH_TIMEOUT(m_backend.server().requests("POST", "/api/feedback/store").size(), std::size_t(1),
                                  kStepLimitMs);
        QTRY_VERIFY(shown("messageText")
                    && item("messageText")->property("text").toString()
                           == QStringLiteral("Your form submitted successfully, team will contact you soon!"));
        app.click(item("feedbackBack"));
        QTRY_COMPARE(app.currentScreen(), QStringLiteral("mainWindow"));

        // Logout asks first, then ends the session at the backend and returns to sign-in.
        app.click(item("menuLogout"));
        QTRY_VERIFY(shown("logoutDialogConfirm"));
        app.click(item("logoutDialogConfirm"));
        QTRY_COMPARE_WITH_TIMEOUT(app.currentScreen(), QStringLiteral("signInScreen"), kStepLimitMs);
        QTRY_COMPARE(m_backend.server().requests("POST", "/api/logout").size(), std::size_t(1));
    }

private:
    QTemporaryDir m_profile;
    testsupport::BackendFixture m_backend;
};

QTEST_MAIN(JourneyTest)
#include "tst_journey.moc"
