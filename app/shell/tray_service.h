#pragma once

#include "app/shell/tray_icon.h"

#include "engine/async.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace shell {

class WindowManager;

// Where the tray icon comes from and where its file goes.
struct TrayIconSource {
    QString asset = QStringLiteral(":/assets/tray_icon.ico");
    // The per-user cache folder the icon file is extracted into.
    QString cacheDir;

    // The packaged icon and the cache folder of the profile in `dataDir` (empty: the per-user one).
    [[nodiscard]] static TrayIconSource forProfile(const QString &dataDir);
};

// The process's one tray icon: shown only while the window is hidden during a connection,
// with a tooltip that says the connection's state and a menu to open the window or quit. Every
// tray call's failure is ignored (logged): a missing tray never stops the window or a quit.
class TrayService final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayService)
public:
    using QuitHandler = std::function<QCoro::Task<>()>;

    TrayService(WindowManager &window, TrayIcon &tray, TrayIconSource source, QObject *parent = nullptr);

    // Registered by the desktop shell: what "Quit" runs.
    void setQuitHandler(QuitHandler handler) { m_quitHandler = std::move(handler); }

    // Once: extracts the icon file, listens to the tray and sets the tooltip.
    [[nodiscard]] QCoro::Task<> initTray();
    // Shows the icon (with the tooltip and the menu) or removes it.
    [[nodiscard]] QCoro::Task<> setTrayVisible(bool show);
    // The tooltip from now on ("Zembrel VPN — connected to Paris", ...); set at once when it differs.
    [[nodiscard]] QCoro::Task<> showStateToolTip(QString text);
    // Removes the icon and stops listening to the tray.
    [[nodiscard]] QCoro::Task<> cleanupTray();
    // Brings the window back into the taskbar and onto the screen, then removes the icon.
    [[nodiscard]] QCoro::Task<> restoreFromTray();
    // "Quit" from the menu: the quit handler, or without one a plain shutdown.
    [[nodiscard]] QCoro::Task<> quitFromTray();

    // Whether this desktop shows tray icons; false when the question fails.
    [[nodiscard]] QCoro::Task<bool> isTrayAvailable();

    [[nodiscard]] bool isInitialized() const { return m_initialized; }
    [[nodiscard]] bool isIconShown() const { return m_iconShown; }
    [[nodiscard]] const std::optional<QString> &iconPath() const { return m_iconPath; }

    static inline const QString kIdleToolTip = QStringLiteral("Zembrel VPN");
    static inline const QString kOpenKey = QStringLiteral("open");
    static inline const QString kQuitKey = QStringLiteral("quit");

private:
    [[nodiscard]] QCoro::Task<> initialize();
    [[nodiscard]] QCoro::Task<> removeIcon();
    [[nodiscard]] QCoro::Task<> applyToolTip();
    void listenToTray();
    [[nodiscard]] std::optional<QString> extractIcon() const;

    QPointer<WindowManager> m_window;
    QPointer<TrayIcon> m_tray;
    TrayIconSource m_source;
    QuitHandler m_quitHandler;

    bool m_initialized = false;
    bool m_iconShown = false;
    bool m_menuSet = false;
    std::optional<QString> m_iconPath;
    QString m_stateToolTip = kIdleToolTip;
    // The tooltip the tray has now; none after a clean-up.
    std::optional<QString> m_appliedToolTip;
    std::optional<engine::SharedCompletion<>> m_pendingInit;
    // The latest visibility asked for: a call overtaken while it waited leaves it to the newer one.
    std::optional<bool> m_wantedVisible;
    QList<QMetaObject::Connection> m_trayListeners;
};

} // namespace shell
