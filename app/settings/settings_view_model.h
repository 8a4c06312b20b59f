#pragma once

#include "app/ui/theme_mode.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace core {
class StateGraph;
}

namespace settings {

class StartAtLogin;

// The Settings page: the kill switch and auto-connect (plain stored preferences), the
// appearance (applied to the whole app at once, then stored), start at login, the privacy
// policy in the browser and the way to the feedback screen. Built once with the main window.
// Not final: QML wraps creatable types in a class derived from them.
class SettingsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_DISABLE_COPY_MOVE(SettingsViewModel)
    Q_PROPERTY(bool killSwitch READ killSwitch WRITE setKillSwitch NOTIFY switchesChanged)
    Q_PROPERTY(bool autoConnect READ autoConnect WRITE setAutoConnect NOTIFY switchesChanged)
    Q_PROPERTY(Appearance appearance READ appearance WRITE setAppearance NOTIFY themeModeChanged)
    Q_PROPERTY(bool startAtLogin READ startAtLogin WRITE setStartAtLogin NOTIFY startAtLoginChanged)
public:
    // The appearance choices as QML names them ("Auto" follows the system).
    enum Appearance : int {
        Light = static_cast<int>(ui::ThemeMode::Light),
        Dark = static_cast<int>(ui::ThemeMode::Dark),
        System = static_cast<int>(ui::ThemeMode::System),
    };
    Q_ENUM(Appearance)

    struct StoredSwitches {
        bool killSwitch = false;
        bool autoConnect = false;
    };

    struct Dependencies {
        // "kill_switch" and "auto_connect", absent counting as off.
        std::function<QCoro::Task<StoredSwitches>()> readSwitches;
        // Writes one bool preference (a key of storage::keys); may throw.
        std::function<QCoro::Task<>(const char *key, bool value)> storeSwitch;
        // Writes "theme_mode"; may throw.
        std::function<QCoro::Task<>(QString mode)> storeThemeMode;
        ui::AppThemeMode *themeMode = nullptr;
        StartAtLogin *startAtLogin = nullptr;
        // Opens the link in the system browser; false when that is not possible.
        std::function<QCoro::Task<bool>(QUrl link)> openExternally;
        QUrl privacyPolicy;
        std::function<void()> openFeedback;
        // A red message-bar text for 4 seconds.
        std::function<void(QString text)> showFailure;
    };

    explicit SettingsViewModel(QObject *parent = nullptr);
    explicit SettingsViewModel(Dependencies dependencies, QObject *parent = nullptr);

    [[nodiscard]] static Dependencies graphDependencies(core::StateGraph &graph);

    [[nodiscard]] bool killSwitch() const { return m_killSwitch; }
    void setKillSwitch(bool on);
    [[nodiscard]] bool autoConnect() const { return m_autoConnect; }
    void setAutoConnect(bool on);
    [[nodiscard]] Appearance appearance() const;
    void setAppearance(Appearance appearance);
    void setThemeMode(ui::ThemeMode mode);
    [[nodiscard]] bool startAtLogin() const;
    void setStartAtLogin(bool on);

    Q_INVOKABLE void openPrivacyPolicy();
    Q_INVOKABLE void openFeedback();

signals:
    void switchesChanged();
    void themeModeChanged();
    void startAtLoginChanged();

private:
    static QCoro::Task<> readStored(QPointer<SettingsViewModel> self);
    static QCoro::Task<> store(QCoro::Task<> writing, QString what);
    static QCoro::Task<> openPrivacy(QPointer<SettingsViewModel> self);

    Dependencies m_dependencies;
    bool m_killSwitch = false;
    bool m_autoConnect = false;
    // Set once the user flipped a switch, so the first read cannot overwrite that choice.
    bool m_switchTouched = false;
};

} // namespace settings
