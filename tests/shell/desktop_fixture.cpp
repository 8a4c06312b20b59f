/*
 * Assembles the desktop shell for tests from the real screen, tray and window plug-ins and a
 * scripted connection. Plug-ins are registered first, the facades are then built on their
 * channels, and the shell comes last because it refers to the window manager, the tray service and
 * the connection. After one of the two start methods a test acts on the tray through the Qt
 * objects the plug-in created.
 */
#include "desktop_fixture.h"

#include "app/shell/application.h"
#include "engine/channel_names.h"
#include "plugins/screen/screen_plugin.h"
#include "plugins/tray/tray_plugin.h"
#include "plugins/window_manager/window_manager_plugin.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

namespace desktoptest {

DesktopFixture::DesktopFixture(const Options &options)
{
    auto screen = plugins.registrarFor(QLatin1String(engine::channels::kScreen));
    plugins::registerScreenPlugin(screen);
    auto trayPlugin = plugins.registrarFor(QLatin1String(engine::channels::kTray));
    plugins::registerTrayPlugin(trayPlugin);
    auto windowPlugin = plugins.registrarFor(QLatin1String(engine::channels::kWindowManager));
    plugins::registerWindowManagerPlugin(windowPlugin);

    // The channel pointers are dereferenced at once, so the plug-ins have to be registered by now.
    windowManager =
        std::make_unique<shell::WindowManager>(*plugins.channel(QLatin1String(engine::channels::kWindowManager)));
    trayFacade = std::make_unique<shell::TrayIcon>(*plugins.channel(QLatin1String(engine::channels::kTray)));
    tray = std::make_unique<shell::TrayService>(*windowManager, *trayFacade,
                                                shell::TrayIconSource{.cacheDir = options.cacheDir});
    vpn = std::make_unique<ScriptedDesktopConnection>(options.vpn);
    shell = std::make_unique<shell::DesktopShell>(*windowManager, *tray, *vpn, options.timings);
}

DesktopFixture::~DesktopFixture()
{
    // The shell refers to the tray service and goes first. The tray service then goes while the
    // window manager and facade it refers to still exist.
    shell.reset();
    tray.reset();
}

void DesktopFixture::start()
{
    const shell::WindowOptions options = shell::Application::mainWindowOptions();
    window.setTitle(options.title);
    window.resize(options.size);
    window.show();
    shell->start(&window);
}

void DesktopFixture::startInTray()
{
    // The window is neither sized nor shown here, unlike in start().
    shell->start(&window);
    shell->awaitExpectedConnection();
}

QSystemTrayIcon *DesktopFixture::trayIcon() const
{
    return plugins.findChild<QSystemTrayIcon *>(QStringLiteral("zembrelTrayIcon"));
}

bool DesktopFixture::pickTrayMenuEntry(const QString &key) const
{
    QSystemTrayIcon *icon = trayIcon();
    QMenu *menu = icon ? icon->contextMenu() : nullptr;
    auto *entry = menu ? menu->findChild<QAction *>(key) : nullptr;
    if (!entry) {
        return false;
    }
    // True means that the entry was found; a disabled action does nothing when triggered.
    entry->trigger();
    return true;
}

bool DesktopFixture::clickTrayIcon() const
{
    QSystemTrayIcon *icon = trayIcon();
    if (!icon) {
        return false;
    }
    emit icon->activated(QSystemTrayIcon::Trigger);
    return true;
}

} // namespace desktoptest
