#include "key_typing.h"
#include "running_app.h"
#include "support/backend_fixture.h"

#include <QAccessible>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace std::chrono_literals;

// The splash screen alone stays two seconds; sign-in, the catalogue and a simulated tunnel a
// few more each.
constexpr int kStepLimitMs = 8000;

QString accessibleName(QQuickItem *item)
{
    QAccessibleInterface *accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

} // namespace

// A person's first day with the client, in one process against the local backend and the
// simulated tunnel: start, consent, sign in, pick a location, connected, disconnect, log out.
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

        // The compact sign-in; Enter in the password field signs in.
        QTRY_COMPARE_WITH_TIMEOUT(app.currentScreen(), QStringLiteral("signInScreen"), kStepLimitMs);
        QTRY_VERIFY(shown("signInPassword"));
        QCOMPARE(item("signInScreen")->property("compact").toBool(), true);
        app.click(item("signInEmail"));
        uitest::typeText(&app.window(), QStringLiteral("demo@zembrelvpn.test"));
        app.click(item("signInPassword"));
        uitest::typeText(&app.window(), QStringLiteral("zembrel-demo-2026"));
        QTest::keyClick(&app.window(), Qt::Key_Return);

        // The main window on its Home page, with the catalogue in the panel.
        QTRY_COMPARE_WITH_TIMEOUT(app.currentScreen(), QStringLiteral("mainWindow"), kStepLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(shown("locationsList"), kStepLimitMs);
        QCOMPARE(accessibleName(item("powerButton")), QStringLiteral("Connect"));
        QCOMPARE(accessibleName(item("protectionBadge")), QStringLiteral("UNPROTECTED"));

        // Search narrows the list; picking a location connects to it.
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
