/*
 * Drives the settings and feedback screens in a loaded application window, with clicks and typed
 * text, against a local backend. Each case opens its own AppWindow on the shared profile folder,
 * goes to the main route and reaches its screen through the menu. Results are read from three
 * sides: the accessible state of the controls, the preferences store and the requests the backend
 * received. Clicks start asynchronous work, so most results are polled for. The profile is shared,
 * so what the first case stores is still there for the second.
 */
#include "app/settings/autostart_entry.h"
#include "app/settings/feedback_form.h"
#include "app/settings/start_at_login.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"
#include "app/ui/routes.h"
#include "app/ui/theme_mode.h"
#include "support/screen_fixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using screentest::AppWindow;
using screentest::checkControl;

namespace {

// A free coroutine with a pointer parameter: the pointer is copied into the coroutine's frame, and
// the variable it points to must live until the store has opened.
QCoro::Task<> openInto(storage::PreferencesStore **preferences)
{
    *preferences = co_await storage::PreferencesStore::open();
}

// The process's preferences store, as the screens write it.
storage::PreferencesStore *preferences()
{
    // The pointer doubles as the completion flag: it stays null until openInto() has assigned it.
    // qWaitFor() keeps the event loop running meanwhile, for at most two seconds.
    storage::PreferencesStore *opened = nullptr;
    QCoro::Task<> opening = openInto(&opened);
    [[maybe_unused]] const bool ready = QTest::qWaitFor([&opened] { return opened != nullptr; }, 2000);
    return opened;
}

// The optional keeps "never stored" apart from a stored false, so a comparison with optional(true)
// also proves that the key was written.
std::optional<bool> storedBool(const char *key) { return preferences()->getBool(QLatin1String(key)); }

std::optional<QString> storedText(const char *key) { return preferences()->getString(QLatin1String(key)); }

// The colour the root application paints behind every screen.
QColor pageColour(const AppWindow &app)
{
    return app.find(QStringLiteral("appRoot"))->property("color").value<QColor>();
}

// Reads what a screen reader is told, not a property of the item, so a control that looks right
// but reports the wrong state fails.
bool checked(const AppWindow &app, const QString &name) { return screentest::accessibleState(app.find(name)).checked; }

} // namespace

class SettingsScreensTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_profile.isValid());
        QVERIFY(m_autostart.isValid());
        // Has to run before the first AppWindow, since both cases build theirs from this
        // configuration.
        m_config = screentest::useLocalSettings(m_profile.path(), m_backend);
    }

    void settingsStoreTheSwitchesAndApplyTheAppearance()
    {
        AppWindow app(m_profile.path(), m_config);
        QVERIFY(app.loaded);
        const QString autostartDir = m_autostart.path();
        // Registered before the settings screen is opened, so that the screen gets this object and
        // the login entry lands in the temporary folder instead of the user's own autostart
        // folder. The path is captured by value because the factory runs later.
        app.ui.graph.overrideWith<settings::StartAtLogin>([autostartDir](core::StateGraph &) {
            return std::make_unique<settings::StartAtLogin>(
                settings::AutostartEntry(autostartDir, QStringLiteral("/opt/zembrelvpn/zembrelvpn")));
        });
        app.navigator().replaceAll(QLatin1String(ui::routes::kMain));
        QTRY_VERIFY(app.shows(QStringLiteral("menuSettings")));
        app.click(QStringLiteral("menuSettings"));
        QTRY_VERIFY(app.shows(QStringLiteral("settingsScreen")));

        // The roles matter as much as the labels: the switches are announced as check boxes, while
        // the three appearances are radio buttons, of which one is chosen at a time.
        checkControl(app, QStringLiteral("settingsKillSwitch"), QStringLiteral("Kill Switch"), QAccessible::CheckBox);
        checkControl(app, QStringLiteral("settingsAutoConnect"), QStringLiteral("Auto-Connect"), QAccessible::CheckBox);
        checkControl(app, QStringLiteral("settingsThemeLight"), QStringLiteral("Light"), QAccessible::RadioButton);
        checkControl(app, QStringLiteral("settingsThemeDark"), QStringLiteral("Dark"), QAccessible::RadioButton);
        checkControl(app, QStringLiteral("settingsThemeAuto"), QStringLiteral("Auto"), QAccessible::RadioButton);
        checkControl(app, QStringLiteral("settingsStartAtLogin"), QStringLiteral("Start at login"),
                     QAccessible::CheckBox);
        checkControl(app, QStringLiteral("settingsPrivacyPolicy"), QStringLiteral("Privacy Policy"),
                     QAccessible::Button);
        checkControl(app, QStringLiteral("settingsFeedback"), QStringLiteral("Feedback"), QAccessible::Button);

        // A new installation: both switches off, "Auto" highlighted (the harness starts light).
        QVERIFY(!checked(app, QStringLiteral("settingsKillSwitch")));
        // The two switch checks hold only while nothing has stored these keys in the shared
        // profile, so a case that turns a switch on must not run before this one.
        QVERIFY(!checked(app, QStringLiteral("settingsAutoConnect")));
        QVERIFY(checked(app, QStringLiteral("settingsThemeLight")));

        app.click(QStringLiteral("settingsKillSwitch"));
        QTRY_VERIFY(checked(app, QStringLiteral("settingsKillSwitch")));
        // The switch shows its new state first and the write follows on its own, so the store is
        // polled separately.
        QTRY_COMPARE(storedBool(storage::keys::kKillSwitch), std::optional<bool>(true));
        app.click(QStringLiteral("settingsAutoConnect"));
        QTRY_COMPARE(storedBool(storage::keys::kAutoConnect), std::optional<bool>(true));

        // The appearance changes every screen at once.
        QCOMPARE(pageColour(app), QColor(Qt::white));
        app.click(QStringLiteral("settingsThemeDark"));
        QTRY_COMPARE(pageColour(app), QColor(7, 15, 27));
        QCOMPARE(app.ui.graph.read<ui::AppThemeMode>().value(), ui::ThemeMode::Dark);
        QVERIFY(checked(app, QStringLiteral("settingsThemeDark")));
        // Choosing one appearance has to clear the one chosen before.
        QVERIFY(!checked(app, QStringLiteral("settingsThemeLight")));
        // The mode is stored as a word, not as the number of the enum value.
        QTRY_COMPARE(storedText(storage::keys::kThemeMode), std::optional<QString>(QStringLiteral("dark")));

        app.click(QStringLiteral("settingsStartAtLogin"));
        QTRY_VERIFY(checked(app, QStringLiteral("settingsStartAtLogin")));
        // Read without polling: the entry must already exist by the time the switch shows as
        // checked. Its name and content are checked in tst_start_at_login.cpp.
        QVERIFY(!QDir(autostartDir).entryList(QDir::Files).isEmpty());

        // No URL launcher in this window: the link cannot be opened.
        app.click(QStringLiteral("settingsPrivacyPolicy"));
        QTRY_COMPARE(app.notices().messageText(), QStringLiteral("Unable to open link"));
        QVERIFY(app.notices().messageIsError());

        // Switching pages keeps the settings as they were.
        app.click(QStringLiteral("menuHome"));
        // Waits until the page is really gone; otherwise the next wait could be met by the old
        // page before it had closed.
        QTRY_VERIFY(!app.shows(QStringLiteral("settingsScreen")));
        app.click(QStringLiteral("menuSettings"));
        QTRY_VERIFY(app.shows(QStringLiteral("settingsScreen")));
        QVERIFY(checked(app, QStringLiteral("settingsKillSwitch")));
    }

    void feedbackKeepsUnsentTextAndSendsTheForm()
    {
        AppWindow app(m_profile.path(), m_config);
        QVERIFY(app.loaded);
        QVERIFY(app.signInDemoUser());
        app.navigator().replaceAll(QLatin1String(ui::routes::kMain));
        QTRY_VERIFY(app.shows(QStringLiteral("menuSettings")));
        app.click(QStringLiteral("menuSettings"));
        QTRY_VERIFY(app.shows(QStringLiteral("settingsFeedback")));
        app.click(QStringLiteral("settingsFeedback"));
        QTRY_VERIFY(app.shows(QStringLiteral("feedbackSubmit")));
        QCOMPARE(app.navigator().currentRoute(), QStringLiteral("feedback"));

        checkControl(app, QStringLiteral("feedbackBack"), QStringLiteral("Back"), QAccessible::Button);
        checkControl(app, QStringLiteral("feedbackEmail"), QStringLiteral("Email"), QAccessible::EditableText);
        checkControl(app, QStringLiteral("feedbackSubject"), QStringLiteral("Subject"), QAccessible::EditableText);
        checkControl(app, QStringLiteral("feedbackMessage"), QStringLiteral("Message"), QAccessible::EditableText);
        checkControl(app, QStringLiteral("feedbackSubmit"), QStringLiteral("Submit Message"), QAccessible::Button);

        // Empty fields: a red message and nothing sent.
        app.click(QStringLiteral("feedbackSubmit"));
        QTRY_COMPARE(app.notices().messageText(), QStringLiteral("Please fill in all fields"));
        // The fields are checked before anything is sent, so the backend must not have seen a
        // single request.
        QVERIFY(m_backend.server().requests("POST", "/api/feedback/store").empty());

        // Half-typed text is still there when the screen opens again.
        app.typeInto(QStringLiteral("feedbackEmail"), QStringLiteral("ada@example.com"));
        app.typeInto(QStringLiteral("feedbackSubject"), QStringLiteral("Hello"));
        app.click(QStringLiteral("feedbackBack"));
        QTRY_COMPARE(app.navigator().currentRoute(), QStringLiteral("main"));
        // The menu is not clicked again: going back to the main route must show the settings page
        // that was open before.
        QTRY_VERIFY(app.shows(QStringLiteral("settingsFeedback")));
        app.click(QStringLiteral("settingsFeedback"));
        QTRY_VERIFY(app.shows(QStringLiteral("feedbackSubmit")));
        QCOMPARE(app.textOf(QStringLiteral("feedbackEmail")), QStringLiteral("ada@example.com"));
        QCOMPARE(app.textOf(QStringLiteral("feedbackSubject")), QStringLiteral("Hello"));

        // The message is the last empty field; without it the next submit would stop at the "fill
        // in all fields" check.
        app.typeInto(QStringLiteral("feedbackMessage"), QStringLiteral("It works"));

        // A slow answer: the button is busy meanwhile. Only 201 counts, so this 200 fails
        // quietly and leaves the text for another try.
        devbackend::CannedResponse slow = devbackend::CannedResponse::json(200, R"({"status":true})");
        // The delay keeps the request open long enough to observe the busy button; with an
        // immediate answer the disabled state could pass unseen.
        slow.delay = std::chrono::milliseconds(400);
        // This answer serves the first submit only. The second one gets the backend's usual answer
        // and succeeds.
        m_backend.server().queue("POST", "/api/feedback/store", slow);
        // Clears the "fill in all fields" notice, which could otherwise still be showing when the
        // quiet failure is checked below.
        app.notices().dismissMessage();
        app.click(QStringLiteral("feedbackSubmit"));
        // Qt 6.4 does not report a disabled item's state to screen readers; the item says it.
        QTRY_VERIFY(!app.find(QStringLiteral("feedbackSubmit"))->isEnabled());
        QCOMPARE(
            uitest::UiHarness::accessible(app.find(QStringLiteral("feedbackSubmit")))->text(QAccessible::Description),
            QStringLiteral("In progress"));
        // The button becoming enabled again marks the end of the request, so the checks after it
        // see the final state.
        QTRY_VERIFY(app.find(QStringLiteral("feedbackSubmit"))->isEnabled());
        QCOMPARE(
            uitest::UiHarness::accessible(app.find(QStringLiteral("feedbackSubmit")))->text(QAccessible::Description),
            QString());
        QVERIFY(!app.notices().messageVisible());
        // The text is cleared only by a successful submit, so a failed one costs the user nothing.
        QCOMPARE(app.textOf(QStringLiteral("feedbackMessage")), QStringLiteral("It works"));

        app.click(QStringLiteral("feedbackSubmit"));
        // The success text also proves that the earlier failure did not block a new attempt. The
        // longer limit leaves room for a full round trip to the backend.
        QTRY_COMPARE_WITH_TIMEOUT(app.notices().messageText(),
                                  QStringLiteral("Your form submitted successfully, team will contact you soon!"),
                                  8000);
        QVERIFY(!app.notices().messageIsError());
        QCOMPARE(app.textOf(QStringLiteral("feedbackEmail")), QString());
        QCOMPARE(app.textOf(QStringLiteral("feedbackMessage")), QString());
        const auto sent = m_backend.server().requests("POST", "/api/feedback/store");
        // Three presses, two requests: the one with empty fields was never sent, while the failed
        // and the successful one both were.
        QCOMPARE(sent.size(), std::size_t(2));
        QVERIFY(app.find(QStringLiteral("feedbackSubmit"))->isEnabled());
    }

private:
    // QTemporaryDir deletes its folder when it is destroyed. As members, the folders last for the
    // whole run, so the second case finds the profile of the first.
    QTemporaryDir m_profile;
    core::AppConfig m_config;
    QTemporaryDir m_autostart;
    testsupport::BackendFixture m_backend;
};

QTEST_MAIN(SettingsScreensTest)
#include "tst_settings_screens.moc"
