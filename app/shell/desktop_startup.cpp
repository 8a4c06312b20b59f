#include "app/shell/desktop_startup.h"

#include "app/core/state_graph.h"
#include "app/shell/application.h"
#include "app/shell/desktop_shell.h"
#include "app/shell/graph_desktop_connection.h"
#include "app/shell/tray_icon.h"
#include "app/shell/tray_service.h"
#include "app/ui/navigator.h"
#include "app/ui/routes.h"
#include "engine/channel_names.h"
#include "engine/plugin_registry.h"

namespace shell {

void startDesktopShell(Application &application)
{
    const engine::HostContext &host = application.host();
    auto *trayIcon = new TrayIcon(*host.plugins->channel(QLatin1String(engine::channels::kTray)), &application);
    auto *tray = new TrayService(application.windowManager(), *trayIcon,
                                 TrayIconSource::forProfile(application.graph().config().dataDir), &application);
    auto *vpn = new GraphDesktopConnection(application.graph(), &application);
    auto *desktop = new DesktopShell(application.windowManager(), *tray, *vpn, DesktopShellTimings{}, &application);
    desktop->start(host.window);
    if (!application.startsInTray()) {
        return;
    }
    desktop->awaitExpectedConnection();
    // Only the splash and the main window lead to the expected connection; any other screen
    // (consent, sign-in, an update) needs the person in front of it.
    ui::Navigator &navigator = application.graph().read<ui::Navigator>();
    QObject::connect(&navigator, &ui::Navigator::stackChanged, desktop, [desktop, &navigator] {
        const QString route = navigator.currentRoute();
        if (route != QLatin1String(ui::routes::kSplash) && route != QLatin1String(ui::routes::kMain)) {
            desktop->connectionNoLongerExpected();
        }
    });
}

} // namespace shell
