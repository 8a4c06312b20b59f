/*
 * Shows and changes the settings through a set of replaceable functions and pointers, filled from
 * the state graph in the running app. A change to a switch or the appearance takes effect in
 * memory first and is then written by a detached task, so the page never waits for storage. Start
 * at login goes the other way: the request is passed on, and the page follows the signals that
 * come back. The coroutines that need the view model after a suspension hold it through a QPointer
 * and test it again.
 */
#include "app/settings/settings_view_model.h"

#include "app/core/app_config.h"
#include "app/core/detached_task.h"
#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"
#include "app/core/state_graph.h"
#include "app/settings/start_at_login.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"
#include "app/ui/navigator.h"
#include "app/ui/notice_service.h"
#include "app/ui/qml_graph.h"
#include "app/ui/routes.h"
#include "app/ui/url_launcher.h"

namespace settings {

namespace {

QCoro::Task<SettingsViewModel::StoredSwitches> readStoredSwitches()
{
    storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
    co_return SettingsViewModel::StoredSwitches{
        .killSwitch = preferences->getBool(QLatin1String(storage::keys::kKillSwitch)).value_or(false),
        .autoConnect = preferences->getBool(QLatin1String(storage::keys::kAutoConnect)).value_or(false),
    };
}

// Key and value are taken by value because the coroutine suspends in open(), when a caller's
// temporary string would already be gone.
QCoro::Task<> storeBool(QString key, bool value)
{
    storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
    QCoro::Task<> writing = preferences->setBool(std::move(key), value);
    co_await std::move(writing);
}

QCoro::Task<> storeText(QString key, QString value)
{
    storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
    QCoro::Task<> writing = preferences->setString(std::move(key), std::move(value));
    co_await std::move(writing);
}

// The result is false when there is no launcher, which openPrivacy() shows as a failure to open
// the link.
QCoro::Task<bool> launchThrough(QPointer<ui::UrlLauncher> launcher, QUrl link)
{
    if (!launcher) {
        co_return false;
    }
    co_return co_await launcher->launch(std::move(link));
}

// Drops the QVariant the closed screen hands back, leaving a plain task that can be started
// detached.
QCoro::Task<> awaitClosing(QCoro::Task<QVariant> closed) { co_await std::move(closed); }

} // namespace

SettingsViewModel::SettingsViewModel(QObject *parent)
    : SettingsViewModel(graphDependencies(ui::QmlGraph::graph()), parent)
{
}

SettingsViewModel::SettingsViewModel(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_dependencies(std::move(dependencies))
{
    // Both pointers may be null, as they are by default in Dependencies; the page then works
    // without the theme or start-at-login part.
    if (m_dependencies.themeMode) {
        m_dependencies.themeMode->state().listen(this,
                                                 [this](ui::ThemeMode, ui::ThemeMode) { emit themeModeChanged(); });
    }
    if (StartAtLogin *startAtLogin = m_dependencies.startAtLogin) {
        connect(startAtLogin, &StartAtLogin::enabledChanged, this, &SettingsViewModel::startAtLoginChanged);
        connect(startAtLogin, &StartAtLogin::failed, this, [this](const QString &message) {
            m_dependencies.showFailure(QStringLiteral("Start at login could not be changed: ") + message);
            // A failed request leaves the old value and sends no enabledChanged. This signal makes
            // a control that has already moved read the property again and go back.
            emit startAtLoginChanged();
        });
        // The StartAtLogin object comes from outside and may have been loaded already.
        if (!startAtLogin->isLoaded()) {
            core::startDetached(startAtLogin->load(), QStringLiteral("Reading the start-at-login choice"));
        }
    }
    core::startDetached(readStored(QPointer<SettingsViewModel>(this)), QStringLiteral("Reading the VPN settings"));
}

SettingsViewModel::Dependencies SettingsViewModel::graphDependencies(core::StateGraph &graph)
{
    // The functions below keep this pointer, so the graph must outlive them. They look up the
    // launcher, navigator and notice service at the time of the call, while themeMode and
    // startAtLogin are resolved once, here.
    core::StateGraph *const app = &graph;
    return Dependencies{
        .readSwitches = readStoredSwitches,
        .storeSwitch = [](const char *key, bool value) { return storeBool(QLatin1String(key), value); },
        .storeThemeMode = [](QString mode) { return storeText(QLatin1String(storage::keys::kThemeMode), mode); },
        .themeMode = &graph.read<ui::AppThemeMode>(),
        .startAtLogin = &graph.read<StartAtLogin>(),
        .openExternally = [app](QUrl link) { return launchThrough(&app->read<ui::UrlLauncher>(), link); },
        .privacyPolicy = graph.config().privacyPolicyUrl,
        .openFeedback =
            [app] {
                core::startDetached(awaitClosing(app->read<ui::Navigator>().push(QLatin1String(ui::routes::kFeedback))),
                                    QStringLiteral("Opening the feedback screen"));
            },
        .showFailure =
            [app](QString text) { app->read<ui::NoticeService>().showMessage(text, true, std::chrono::seconds(4)); },
    };
}

QCoro::Task<> SettingsViewModel::readStored(QPointer<SettingsViewModel> self)
{
    // A copy in the coroutine keeps the function alive even if the view model is destroyed during
    // the read. Using self unchecked is fine here, as a QCoro task runs at once up to its first
    // suspension.
    const auto read = self->m_dependencies.readSwitches;
    try {
        QCoro::Task<StoredSwitches> reading = read();
        const StoredSwitches stored = co_await std::move(reading);
        if (self && !self->m_switchTouched) {
            // Assigned directly, because the setters would mark the switches as touched and write
            // the values just read back to storage.
            self->m_killSwitch = stored.killSwitch;
            self->m_autoConnect = stored.autoConnect;
            emit self->switchesChanged();
        }
    } catch (...) {
        logSink(QStringLiteral("Settings: reading the VPN settings failed: ")
                + core::loggableErrorText(std::current_exception()));
    }
}

// Needs no view model, so a write goes on after the page is gone. An exception thrown inside the
// writing task comes out at the co_await and ends in the log.
QCoro::Task<> SettingsViewModel::store(QCoro::Task<> writing, QString what)
{
    // A failed write is not reported: the switch keeps showing the new value.
    try {
        co_await std::move(writing);
    } catch (...) {
        logSink(QStringLiteral("Settings: storing ") + what + QStringLiteral(" failed: ")
                + core::loggableErrorText(std::current_exception()));
    }
}

void SettingsViewModel::setKillSwitch(bool on)
{
    // Set even when the value stays the same. If the stored value is on but not read yet, the page
    // shows off; choosing off then changes nothing visible, yet the late read must not turn it on
    // again.
    m_switchTouched = true;
    if (m_killSwitch != on) {
        m_killSwitch = on;
        emit switchesChanged();
    }
    // Written outside the comparison, since the value shown may be the default and differ from the
    // stored one.
    core::startDetached(
        store(m_dependencies.storeSwitch(storage::keys::kKillSwitch, on), QStringLiteral("kill switch")),
        QStringLiteral("Storing the kill switch"));
}

void SettingsViewModel::setAutoConnect(bool on)
{
    m_switchTouched = true;
    if (m_autoConnect != on) {
        m_autoConnect = on;
        emit switchesChanged();
    }
    core::startDetached(
        store(m_dependencies.storeSwitch(storage::keys::kAutoConnect, on), QStringLiteral("auto-connect")),
        QStringLiteral("Storing auto-connect"));
}

SettingsViewModel::Appearance SettingsViewModel::appearance() const
{
    // The cast is valid because the Appearance values are defined from those of ui::ThemeMode.
    // Without a theme object the answer is System.
    return static_cast<Appearance>(m_dependencies.themeMode ? m_dependencies.themeMode->value()
                                                            : ui::ThemeMode::System);
}

void SettingsViewModel::setAppearance(Appearance appearance)
{
    // QML can pass an integer that is no Appearance value; it matches no case and is ignored, so
    // it is neither applied nor stored.
    switch (appearance) {
    case Light:
    case Dark:
    case System:
        setThemeMode(static_cast<ui::ThemeMode>(appearance));
        return;
    }
}

void SettingsViewModel::setThemeMode(ui::ThemeMode mode)
{
    // themeModeChanged is not emitted here: it comes from the listener set up in the constructor,
    // which also covers changes made elsewhere.
    if (m_dependencies.themeMode) {
        m_dependencies.themeMode->set(mode);
    }
    core::startDetached(
        store(m_dependencies.storeThemeMode(ui::preferenceTextOf(mode)), QStringLiteral("the appearance")),
        QStringLiteral("Storing the appearance"));
}

bool SettingsViewModel::startAtLogin() const
{
    return m_dependencies.startAtLogin && m_dependencies.startAtLogin->isEnabled();
}

void SettingsViewModel::setStartAtLogin(bool on)
{
    if (m_dependencies.startAtLogin) {
        // The property keeps its old value until the request has gone through; enabledChanged then
        // reaches QML as startAtLoginChanged.
        m_dependencies.startAtLogin->requestEnabled(on);
    }
}

void SettingsViewModel::openPrivacyPolicy()
{
    core::startDetached(openPrivacy(QPointer<SettingsViewModel>(this)), QStringLiteral("Opening the privacy policy"));
}

QCoro::Task<> SettingsViewModel::openPrivacy(QPointer<SettingsViewModel> self)
{
    // Copied because the view model may be destroyed while the browser opens, and both the running
    // function and showFailure are used across that wait.
    const Dependencies dependencies = self->m_dependencies;
    QCoro::Task<bool> opening = dependencies.openExternally(dependencies.privacyPolicy);
    const bool opened = co_await std::move(opening);
    // No message appears once the page is gone.
    if (!opened && self) {
        dependencies.showFailure(QStringLiteral("Unable to open link"));
    }
}

void SettingsViewModel::openFeedback() { m_dependencies.openFeedback(); }

} // namespace settings
