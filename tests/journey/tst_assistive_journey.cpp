#include "support/accessible_driver.h"
#include "support/backend_fixture.h"
#include "support/running_app.h"

#include <QAccessible>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The splash screen alone stays two seconds; sign-in, the catalogue and a simulated tunnel a
// few more each.
constexpr int kStepLimitMs = 8000;

} // namespace

// A person who uses a screen reader, switch access or voice control: from the first start to
// connected, disconnected and logged out, in one process against the local backend and the
// simulated tunnel. Every control is found through the accessible tree by role and name and
// worked only through its accessible actions; the only keys are the letters typed into a field
// that has the focus.
class AssistiveJourneyTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_profile.isValid());
        QAccessible::setActive(true);
    }

    void fromFirstStartToLogoutWithAssistiveActionsOnly()
    {
        uitest::RunningApp app({.profileDir = m_profile.path(), .backendUrl = m_backend.baseUrl()});
        QVERIFY(app.start());
        const testsupport::AccessibleDriver driver(&app.window());
        using Driver = testsupport::AccessibleDriver;

        // First start: the consent, ticked and confirmed.
        QAccessibleInterface *agree = driver.waitFor(
            QAccessible::CheckBox,
            QStringLiteral("I agree to the User Consent Policy and acknowledge that I have read and understood it."),
            kStepLimitMs);
        QVERIFY(agree);
        QAccessibleInterface *proceed = driver.waitFor(QAccessible::Button, QStringLiteral("Continue"));
        QVERIFY(proceed);
        QVERIFY(!Driver::enabled(proceed));
        QVERIFY(Driver::toggle(agree));
        QTRY_VERIFY(Driver::enabled(proceed));
        QVERIFY(Driver::press(proceed));

        // Sign-in with the demo account.
        QVERIFY(driver.appears(QAccessible::Heading, QStringLiteral("Welcome Back"), kStepLimitMs));
        QAccessibleInterface *email = driver.waitFor(QAccessible::EditableText, QStringLiteral("Email"));
        QAccessibleInterface *password = driver.waitFor(QAccessible::EditableText, QStringLiteral("Password"));
        QVERIFY(email && password);
        QVERIFY(driver.enterText(email, QStringLiteral("demo@zembrelvpn.test")));
        QVERIFY(driver.enterText(password, QStringLiteral("zembrel-demo-2026")));
        QVERIFY(driver.press(QAccessible::Button, QStringLiteral("Login")));

        // Home, with the catalogue loaded and a location chosen.
        QAccessibleInterface *homeTab = driver.waitFor(QAccessible::PageTab, QStringLiteral("Home"), kStepLimitMs);
        QVERIFY(homeTab);
        QVERIFY(Driver::state(homeTab).checked);
        QVERIFY(driver.appears(QAccessible::StaticText, QStringLiteral("Not Connected"), kStepLimitMs));
        QVERIFY(driver.appears(QAccessible::Button, QStringLiteral("Fastest Location"), kStepLimitMs));

        // Connect, connected, disconnect: the power button's "Press".
        QVERIFY(driver.press(QAccessible::Button, QStringLiteral("Connect"), kStepLimitMs));
        QVERIFY(driver.appears(QAccessible::StaticText, QStringLiteral("Connected"), kStepLimitMs));
        QVERIFY(driver.appears(QAccessible::StaticText, QStringLiteral("PROTECTED"), kStepLimitMs));
        QVERIFY(driver.press(QAccessible::Button, QStringLiteral("Disconnect"), kStepLimitMs));
        QVERIFY(driver.appears(QAccessible::StaticText, QStringLiteral("Not Connected"), kStepLimitMs));
        QVERIFY(driver.appears(QAccessible::Button, QStringLiteral("Connect"), kStepLimitMs));

        // The side menu, then logout behind its confirmation.
        QVERIFY(driver.press(QAccessible::PageTab, QStringLiteral("Settings")));
        QVERIFY(driver.appears(QAccessible::Heading, QStringLiteral("Settings")));
        QVERIFY(driver.press(QAccessible::Button, QStringLiteral("Logout")));
        QVERIFY(driver.appears(QAccessible::Heading, QStringLiteral("Log Out")));
        QVERIFY(driver.press(QAccessible::Button, QStringLiteral("Log Out")));

        // Back on the sign-in screen (in the wide layout: the main window made the window wide),
        // the session ended at the backend.
        QVERIFY(driver.appears(QAccessible::PageTab, QStringLiteral("Sign In"), kStepLimitMs));
        QVERIFY(driver.appears(QAccessible::Button, QStringLiteral("Login")));
        QTRY_COMPARE(m_backend.server().requests("POST", "/api/logout").size(), std::size_t(1));
    }

private:
    QTemporaryDir m_profile;
    testsupport::BackendFixture m_backend;
};

QTEST_MAIN(AssistiveJourneyTest)
#include "tst_assistive_journey.moc"
