/*
 * Keeps one tray icon in step with what callers ask for, setting the tray up only when it is first
 * needed. Showing the icon runs initTray, which extracts the icon file, listens for clicks and
 * applies the tooltip; then icon, tooltip and menu are sent in that order. Clicks lead to
 * restoreFromTray or quitFromTray, and cleanupTray undoes the set-up so that a later initTray can
 * repeat it. The coroutines share the member flags and can interleave while they wait, so they
 * check a QPointer to the service before touching members again.
 */
#include "app/shell/tray_service.h"

#include "app/core/app_config.h"
#include "app/core/best_effort.h"
#include "app/core/detached_task.h"
#include "app/core/log_sink.h"
#include "app/shell/process_exit.h"
#include "app/shell/window_manager.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace shell {

namespace {

// The leading slash belongs to the stem because extractIcon appends it directly to the cache
// folder: "/c" gives "/c/zembrel_tray_icon.ico".
const QString kIconFileStem = QStringLiteral("/zembrel_tray_icon.");
const QString kIconExtension = QStringLiteral("ico");

QList<TrayMenuEntry> trayMenu()
{
    // The keys come back in menuItemClicked, where listenToTray compares them; an entry with a new
    // key does nothing until it is handled there.
    return {
        TrayMenuEntry{.key = TrayService::kOpenKey, .label = QStringLiteral("Open Zembrel VPN")},
        TrayMenuEntry{.key = {}, .label = {}, .separator = true},
        TrayMenuEntry{.key = TrayService::kQuitKey, .label = QStringLiteral("Quit")},
    };
}

} // namespace

TrayIconSource TrayIconSource::forProfile(const QString &dataDir)
{
    // A profile folder of its own (demo, tests) keeps the cache inside it too.
    return TrayIconSource{.cacheDir = dataDir.isEmpty()
                                          ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                                          : QDir(dataDir).filePath(QStringLiteral("cache"))};
}

TrayService::TrayService(WindowManager &window, TrayIcon &tray, TrayIconSource source, QObject *parent)
    : QObject(parent), m_window(&window), m_tray(&tray), m_source(std::move(source))
{
}

QCoro::Task<> TrayService::initTray()
{
    if (m_initialized) {
        co_return;
    }
    // Callers arriving while the first initialisation runs wait for that one.
    if (!m_pendingInit || m_pendingInit->isDone()) {
        // A finished run is replaced by a new one: that happens when cleanupTray has cleared
        // m_initialized since.
        m_pendingInit = engine::share(initialize());
    }
    // A copy is awaited because the member may be replaced, or destroyed with the service, during
    // the wait.
    const engine::SharedCompletion<> pending = *m_pendingInit;
    co_await pending.wait();
}

QCoro::Task<> TrayService::initialize()
{
    QPointer<TrayService> self(this);
    if (m_window) {
        auto ready = core::bestEffort(m_window->ensureInitialized(), QStringLiteral("TrayService: window facility"));
        co_await std::move(ready);
        if (!self) {
            co_return;
        }
    }
    // The path survives cleanupTray, so the file is written once. After a failed extraction it
    // stays empty, setTrayVisible shows no icon, and the next initialisation tries again.
    if (!m_iconPath) {
        m_iconPath = extractIcon();
    }
    listenToTray();
    // Set before the tooltip is sent, so that a showStateToolTip arriving during that wait sends
    // its newer text itself.
    m_initialized = true;
    co_await applyToolTip();
}

QCoro::Task<> TrayService::showStateToolTip(QString text)
{
    // Before initialisation the text is only stored; initialize sends the latest one.
    m_stateToolTip = std::move(text);
    if (m_initialized) {
        co_await applyToolTip();
    }
}

QCoro::Task<> TrayService::applyToolTip()
{
    // The state is published every second while connected; the tray hears only real changes.
    if (!m_tray || m_appliedToolTip == m_stateToolTip) {
        co_return;
    }
    const QString text = m_stateToolTip;
    // Recorded before the wait, so a second call with the same text meanwhile sends nothing.
    m_appliedToolTip = text;
    auto tooltip = core::bestEffort(m_tray->setToolTip(text), QStringLiteral("TrayService: tooltip"));
    co_await std::move(tooltip);
}

std::optional<QString> TrayService::extractIcon() const
{
    QFile asset(m_source.asset);
    if (!asset.open(QIODevice::ReadOnly)) {
        logSink(QStringLiteral("TrayService: the icon %1 cannot be read: %2").arg(m_source.asset, asset.errorString()));
        return std::nullopt;
    }
    const QByteArray bytes = asset.readAll();
    const QString path = m_source.cacheDir + kIconFileStem + kIconExtension;
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves an earlier icon file intact. The folder must exist before open, hence mkpath comes
    // first in the condition.
    QSaveFile file(path);
    if (!QDir().mkpath(m_source.cacheDir) || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()
        || !file.commit()) {
        logSink(QStringLiteral("TrayService: the icon file %1 cannot be written: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    return path;
}

void TrayService::listenToTray()
{
    if (!m_tray) {
        return;
    }
    // The connections are kept so that cleanupTray can cut them; otherwise a second initialisation
    // would make each click act twice.
    m_trayListeners.append(connect(m_tray, &TrayIcon::leftMouseDown, this, [this] {
        core::startDetached(restoreFromTray(), QStringLiteral("TrayService: restore"));
    }));
    m_trayListeners.append(connect(m_tray, &TrayIcon::menuItemClicked, this, [this](const QString &key) {
        if (key == kOpenKey) {
            core::startDetached(restoreFromTray(), QStringLiteral("TrayService: restore"));
        } else if (key == kQuitKey) {
            core::startDetached(quitFromTray(), QStringLiteral("TrayService: quit"));
        }
    }));
}

QCoro::Task<> TrayService::setTrayVisible(bool show)
{
    QPointer<TrayService> self(this);
    // Stored before the early return below, since that return must still overrule a waiting call.
    // If a show waits in initTray and a hide arrives, the hide returns at once, and the show then
    // finds false instead of true and stops.
    m_wantedVisible = show;
    // Hiding an icon that is not shown needs no tray yet: setting one up here (its icon file is
    // written to disk) would hold up the first frame, as the window's first focus hides the tray.
    if (!show && !m_iconShown) {
        co_return;
    }
    co_await initTray();
    if (!self || !m_tray || m_wantedVisible != show) {
        co_return; // gone, or a newer call decides
    }
    if (!show) {
        if (m_iconShown) {
            co_await removeIcon();
        }
        co_return;
    }
    if (m_iconShown || !m_iconPath) {
        co_return;
    }
    auto icon = core::bestEffort(m_tray->setIcon(*m_iconPath), QStringLiteral("TrayService: icon"));
    co_await std::move(icon);
    if (!self || !m_tray) {
        co_return;
    }
    // A new icon starts with no tooltip of its own.
    m_appliedToolTip.reset();
    co_await applyToolTip();
    if (!self || !m_tray) {
        co_return;
    }
    if (!m_menuSet) {
        auto menu = core::bestEffort(m_tray->setContextMenu(trayMenu()), QStringLiteral("TrayService: menu"));
        co_await std::move(menu);
        if (!self) {
            co_return;
        }
        m_menuSet = true;
    }
    m_iconShown = true;
}

QCoro::Task<> TrayService::removeIcon()
{
    // Both flags are cleared before the wait, so a call arriving meanwhile treats the icon as
    // gone. The menu goes with the icon and is sent again at the next show.
    m_iconShown = false;
    m_menuSet = false;
    if (m_tray) {
        auto removal = core::bestEffort(m_tray->removeIcon(), QStringLiteral("TrayService: remove icon"));
        co_await std::move(removal);
    }
}

QCoro::Task<> TrayService::cleanupTray()
{
    QPointer<TrayService> self(this);
    if (m_iconShown) {
        co_await removeIcon();
        if (!self) {
            co_return;
        }
    }
    m_menuSet = false;
    // An empty wish differs from both true and false, so a setTrayVisible still waiting in
    // initTray gives up.
    m_wantedVisible.reset();
    m_appliedToolTip.reset();
    if (m_initialized) {
        for (const QMetaObject::Connection &listener : std::as_const(m_trayListeners)) {
            disconnect(listener);
        }
        m_trayListeners.clear();
        m_initialized = false;
    }
}

QCoro::Task<> TrayService::restoreFromTray()
{
    QPointer<TrayService> self(this);
    if (m_window) {
        // Each step needs the one before; a failure skips the rest, the icon still goes.
        auto intoTaskbar = core::bestEffort(m_window->setSkipTaskbar(false), QStringLiteral("TrayService: taskbar"));
        bool done = co_await std::move(intoTaskbar);
        if (done && self && m_window) {
            auto show = core::bestEffort(m_window->show(), QStringLiteral("TrayService: show window"));
            done = co_await std::move(show);
        }
        if (done && self && m_window) {
            auto focus = core::bestEffort(m_window->focus(), QStringLiteral("TrayService: focus window"));
            co_await std::move(focus);
        }
        if (!self) {
            co_return;
        }
    }
    co_await setTrayVisible(false);
}

QCoro::Task<> TrayService::quitFromTray()
{
    QPointer<TrayService> self(this);
    if (m_quitHandler) {
        // The copy keeps the callable and its captures alive while its task runs, even if the
        // handler is replaced or the service destroyed. The handler takes over the whole quit;
        // nothing below runs after it.
        const QuitHandler handler = m_quitHandler;
        co_await handler();
        co_return;
    }
    co_await cleanupTray();
    if (!self || !m_window) {
        endProcess();
        co_return;
    }
    // The result is not checked: destroying the window is tried either way, and endProcess is the
    // fallback when that fails or the window is already gone.
    auto allowClose = core::bestEffort(m_window->setPreventClose(false), QStringLiteral("TrayService: allow closing"));
    co_await std::move(allowClose);
    if (!self || !m_window) {
        endProcess();
        co_return;
    }
    auto destroy = core::bestEffort(m_window->destroy(), QStringLiteral("TrayService: destroy window"));
    if (!co_await std::move(destroy)) {
        endProcess();
    }
}

QCoro::Task<bool> TrayService::isTrayAvailable()
{
    if (!m_tray) {
        co_return false;
    }
    try {
        auto question = m_tray->isAvailable();
        // Awaited inside the try block, because a failure of the call is rethrown at the co_await.
        co_return co_await std::move(question);
    } catch (const std::exception &) {
        co_return false;
    }
}

} // namespace shell
