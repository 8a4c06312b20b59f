/*
 * Drives the real profile screen in an application window against a local backend. The test signs
 * in, opens the account page from the main menu, checks the user's details and the device list,
 * then removes the second device, first cancelling and then confirming. Items are found by object
 * name, and the backend's request log shows what was really sent. Most steps after a click are
 * retried until the screen has caught up.
 */
#include "app/ui/routes.h"
#include "support/backend_fixture.h"
#include "support/screen_fixture.h"
#include "support/test_settings.h"

#include <QTemporaryDir>
#include <QTest>

using screentest::AppWindow;
using screentest::checkControl;

// One end-to-end walk; its steps build on each other, so their order matters.
class ProfileScreenTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_profile.isValid());
        // Must run before a window is built, because the window takes this configuration along
        // with the profile folder.
        m_config = screentest::useLocalSettings(m_profile.path(), m_backend);
    }

    void myAccountShowsTheUserAndRemovesAnotherDevice()
    {
        AppWindow app(m_profile.path(), m_config);
        QVERIFY(app.loaded);
        QVERIFY(app.signInDemoUser());
        app.navigator().replaceAll(QLatin1String(ui::routes::kMain));
        QTRY_VERIFY(app.shows(QStringLiteral("menuMyAccount")));
        app.click(QStringLiteral("menuMyAccount"));
        QTRY_VERIFY(app.shows(QStringLiteral("profileScreen")));

        QTRY_COMPARE(app.textOf(QStringLiteral("profileName")), QStringLiteral("Demo User"));
        QCOMPARE(app.textOf(QStringLiteral("profileEmail")), QStringLiteral("demo@zembrelvpn.test"));
        // Leaves the exact id open: the six-digit padding with four leading zeros fits any id
        // below 100.
        QVERIFY(app.textOf(QStringLiteral("profileMemberId")).startsWith(QStringLiteral("ZB0000")));
        QCOMPARE(uitest::UiHarness::accessibleName(app.find(QStringLiteral("profileAvatar"))),
                 QStringLiteral("Avatar D"));
        checkControl(app, QStringLiteral("devicesRefresh"), QStringLiteral("Refresh devices"), QAccessible::Button);

        // This computer first, with the badge and no remove button; the phone after it.
        QTRY_COMPARE(app.textOf(QStringLiteral("deviceTitle1")), QStringLiteral("Pixel 8"));
        QVERIFY(app.shows(QStringLiteral("deviceCurrent0")));
        QVERIFY(!app.shows(QStringLiteral("deviceRemove0")));
        QVERIFY(!app.shows(QStringLiteral("deviceCurrent1")));
        QCOMPARE(app.find(QStringLiteral("deviceIcon0"))->property("iconName").toString(), QStringLiteral("computer"));
        QCOMPARE(app.find(QStringLiteral("deviceIcon1"))->property("iconName").toString(),
                 QStringLiteral("smartphone"));
        checkControl(app, QStringLiteral("deviceRemove1"), QStringLiteral("Remove Pixel 8"), QAccessible::Button);

        // Cancel keeps the device; Yes signs it out and reloads the list.
        app.click(QStringLiteral("deviceRemove1"));
        QTRY_VERIFY(app.shows(QStringLiteral("removeDeviceDialogConfirm")));
        checkControl(app, QStringLiteral("removeDeviceDialogCancel"), QStringLiteral("Cancel"), QAccessible::Button);
        checkControl(app, QStringLiteral("removeDeviceDialogConfirm"), QStringLiteral("Yes"), QAccessible::Button);
        app.click(QStringLiteral("removeDeviceDialogCancel"));
        QTRY_VERIFY(!app.shows(QStringLiteral("removeDeviceDialogConfirm")));
        // Checked before the second attempt, so that a request sent despite Cancel cannot be
        // mistaken for the confirmed one.
        QVERIFY(m_backend.server().requests("DELETE", "/api/devices/1/remove").empty());

        app.click(QStringLiteral("deviceRemove1"));
        QTRY_VERIFY(app.shows(QStringLiteral("removeDeviceDialogConfirm")));
        app.click(QStringLiteral("removeDeviceDialogConfirm"));
        QTRY_COMPARE_WITH_TIMEOUT(app.notices().noticeTitle(), QStringLiteral("Device removed"), 8000);
        QCOMPARE(app.notices().noticeMessage(), QStringLiteral("Pixel 8 has been logged out."));
        // The row has gone from the scene, not merely been hidden: find must return nothing.
        QTRY_VERIFY(!app.find(QStringLiteral("deviceTitle1")));
        QTRY_VERIFY(app.shows(QStringLiteral("deviceCurrent0")));
        // Exactly one request in the whole test: none from Cancel and no repeat from Yes.
        QCOMPARE(m_backend.server().requests("DELETE", "/api/devices/1/remove").size(), std::size_t(1));
    }

private:
    // Declared first and so destroyed last: the folder is removed only after the backend is gone.
    QTemporaryDir m_profile;
    core::AppConfig m_config;
    testsupport::BackendFixture m_backend;
};

QTEST_MAIN(ProfileScreenTest)
#include "tst_profile_screen.moc"
