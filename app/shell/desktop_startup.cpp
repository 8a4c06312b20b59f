#include "app/shell/desktop_startup.h"

#include "app/shell/application.h"
#include "app/shell/desktop_shell.h"
#include "app/shell/tray_icon.h"
#include "app/shell/tray_service.h"
#include "app/shell/vpn_controller_link.h"
#include "engine/channel_names.h"
#include "engine/plugin_registry.h"

namespace shell {

void startDesktopShell(Application &application)
{
    const engine::HostContext &host = application.host();
    auto *trayIcon = new TrayIcon(*host.plugins->channel(QLatin1String(engine::channels::kTray)), &application);
    auto *tray =
        new TrayService(application.windowManager(), *trayIcon, TrayIconSource::forCurrentProfile(), &application);
    auto *vpn = new VpnControllerLink(application.graph(), &application);
    auto *desktop = new DesktopShell(application.windowManager(), *tray, *vpn, DesktopShellTimings{}, &application);
    desktop->start(host.window);
}

} // namespace shell
