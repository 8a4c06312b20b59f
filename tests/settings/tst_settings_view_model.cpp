/*
 * Checks the settings view model by itself, with World standing in for the preferences, the
 * browser, the feedback screen and the failure notice. World.make() turns those into callbacks
 * that record each call in lists and counters, and its flags make a write or the browser fail. A
 * case sets up its World, builds the view model from it, calls a setter or an action and compares
 * the records. The callbacks point into the World, so it is declared before the view model and
 * destroyed after it.
 */
#include "app/settings/settings_view_model.h"
#include "app/storage/preference_keys.h"
#include "app/ui/theme_mode.h"

#include "engine/async.h"

#include <QTest>

#include <stdexcept>

using settings::SettingsViewModel;

namespace {

// The preferences and the outside world as the settings page meets them.
struct World {
    SettingsViewModel::StoredSwitches stored;
    std::chrono::milliseconds readTime{0};
    // Affects the switches only; storing the appearance does not look at it.
    bool writesFail = false;
    bool browserOpens = true;
    // One "key=value" entry per attempt, in call order, for the switches and the appearance alike.
    QStringList writes;
    QList<QUrl> opened;
    QStringList failures;
    int feedbackOpened = 0;
    // A real AppThemeMode, shared with the view model by address, so a case can see the new mode
    // arrive in the object itself.
    ui::AppThemeMode themeMode{ui::ThemeMode::System};

    // startAtLogin is null here, so the view model has to work without that setting.
    SettingsViewModel::Dependencies make()
    {
        return SettingsViewModel::Dependencies{
            .readSwitches = [this]() -> QCoro::Task<SettingsViewModel::StoredSwitches> {
                // The suspension lets a case act between the construction of the view model and
                // the arrival of the stored values.
                co_await engine::sleep(readTime);
                co_return stored;
            },
            .storeSwitch = [this](const char *key, bool value) -> QCoro::Task<> {
                // Recorded before the failure is thrown, so a failed write still leaves its entry.
                writes.append(QString::fromLatin1(key) + (value ? "=true" : "=false"));
                if (writesFail) {
                    throw std::runtime_error("disk full");
                }
                co_return;
            },
            .storeThemeMode = [this](QString mode) -> QCoro::Task<> {
                writes.append("theme_mode=" + mode);
                co_return;
            },
            .themeMode = &themeMode,
            .startAtLogin = nullptr,
            .openExternally = [this](QUrl link) -> QCoro::Task<bool> {
                opened.append(link);
                co_return browserOpens;
            },
            .privacyPolicy = QUrl(QStringLiteral("https://zembrelvpn.com/privacy-policy/")),
            .openFeedback = [this] { ++feedbackOpened; },
            .showFailure = [this](QString text) { failures.append(text); },
        };
    }
};

} // namespace

class SettingsViewModelTest final : public QObject {
    Q_OBJECT
private slots:
    void theSwitchesStartFromThePreferences_data()
    {
        QTest::addColumn<bool>("killSwitch");
        QTest::addColumn<bool>("autoConnect");
        QTest::newRow("new installation") << false << false;
        QTest::newRow("both on") << true << true;
        // The two values differ here, so a view model that mixed up the switches would fail on
        // this row.
        QTest::newRow("auto-connect only") << false << true;
    }

    void theSwitchesStartFromThePreferences()
    {
        QFETCH(bool, killSwitch);
        QFETCH(bool, autoConnect);
        World world;
        world.stored = {.killSwitch = killSwitch, .autoConnect = autoConnect};
        SettingsViewModel viewModel(world.make());
        // Polled because the stored values arrive after the constructor has returned.
        QTRY_COMPARE(viewModel.killSwitch(), killSwitch);
        QTRY_COMPARE(viewModel.autoConnect(), autoConnect);
        QCOMPARE(viewModel.appearance(), SettingsViewModel::System); // "Auto" highlighted
        // Taking over the stored values must not count as a user's choice and write them back.
        QVERIFY(world.writes.isEmpty());
    }

    void aFlipIsShownAtOnceThenStored()
    {
        World world;
        // The read takes 100 ms and the wait below 200 ms, so the stored values arrive after the
        // flip but before the checks.
        world.readTime = std::chrono::milliseconds(100);
        world.stored = {.killSwitch = true, .autoConnect = true};
        SettingsViewModel viewModel(world.make());
        // The user is faster than the first read: the read must not undo the choice.
        viewModel.setAutoConnect(false);
        QVERIFY(!viewModel.autoConnect());
        QTest::qWait(200);
        QVERIFY(!viewModel.autoConnect());
        // The late read is dropped as a whole: the kill switch was stored as true, yet it stays
        // off although the user touched only the other switch.
        QVERIFY(!viewModel.killSwitch());
        viewModel.setKillSwitch(true);
        QVERIFY(viewModel.killSwitch());
        // Compared with no wait after the last setter, so each setter has to start its write
        // before it returns. The stored values that came too late leave no entry.
        QCOMPARE(world.writes, (QStringList{"auto_connect=false", "kill_switch=true"}));
    }

    void aFailedWriteKeepsTheNewValue()
    {
        World world;
        world.writesFail = true;
        SettingsViewModel viewModel(world.make());
        viewModel.setKillSwitch(true);
        // Gives a delayed rollback or failure notice time to appear. Neither is expected: the
        // switch stays on for this session and the user is told nothing.
        QTest::qWait(20);
        QVERIFY(viewModel.killSwitch());
        QVERIFY(world.failures.isEmpty());
    }

    void anAppearanceAppliesAtOnceAndIsStored_data()
    {
        QTest::addColumn<SettingsViewModel::Appearance>("choice");
        QTest::addColumn<ui::ThemeMode>("mode");
        QTest::addColumn<QString>("stored");
        QTest::newRow("light") << SettingsViewModel::Light << ui::ThemeMode::Light << "light";
        QTest::newRow("dark") << SettingsViewModel::Dark << ui::ThemeMode::Dark << "dark";
        QTest::newRow("auto") << SettingsViewModel::System << ui::ThemeMode::System << "system";
    }

    void anAppearanceAppliesAtOnceAndIsStored()
    {
        QFETCH(SettingsViewModel::Appearance, choice);
        QFETCH(ui::ThemeMode, mode);
        QFETCH(QString, stored);
        World world;
        // The starting mode must differ from the choice, or there would be no change to signal.
        // For "dark" it starts light; for "light" and "auto" it starts dark.
        world.themeMode.set(mode == ui::ThemeMode::Dark ? ui::ThemeMode::Light : ui::ThemeMode::Dark);
        SettingsViewModel viewModel(world.make());
        int changes = 0;
        connect(&viewModel, &SettingsViewModel::themeModeChanged, this, [&changes] { ++changes; });
        viewModel.setAppearance(choice);
        QCOMPARE(world.themeMode.value(), mode);
        QCOMPARE(viewModel.appearance(), choice);
        // Exactly one signal: the view model must not report its own change and then the change of
        // the shared mode again.
        QCOMPARE(changes, 1);
        QCOMPARE(world.writes, QStringList{"theme_mode=" + stored});
    }

    void thePrivacyPolicyOpensInTheBrowser_data()
    {
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QStringList>("failures");
        QTest::newRow("opened") << true << QStringList{};
        QTest::newRow("cannot open") << false << QStringList{"Unable to open link"};
    }

    void thePrivacyPolicyOpensInTheBrowser()
    {
        QFETCH(bool, opens);
        QFETCH(QStringList, failures);
        World world;
        world.browserOpens = opens;
        SettingsViewModel viewModel(world.make());
        viewModel.openPrivacyPolicy();
        QTRY_COMPARE(world.opened.size(), 1);
        // Only the path is compared, so the host can change without breaking this case.
        QCOMPARE(world.opened.first().path(), QStringLiteral("/privacy-policy/"));
        // A browser that reports false leads to one message; a successful opening adds none.
        QTRY_COMPARE(world.failures, failures);
        viewModel.openFeedback();
        QCOMPARE(world.feedbackOpened, 1);
    }
};

QTEST_MAIN(SettingsViewModelTest)
#include "tst_settings_view_model.moc"
