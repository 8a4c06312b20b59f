#include "app/shell/desktop_startup.h"

#include "app/core/state_graph.h"
#include "app/shell/application.h"
#include "app/shell/client_commands.h"
#include "app/shell/connection_notifier.h"
#include "app/shell/control_server.h"
#include "app/shell/desktop_shell.h"
#include "app/shell/graph_desktop_connection.h"
#include "app/shell/reconnect_triggers.h"
#include "app/shell/tray_icon.h"
#include "app/shell/tray_service.h"
#include "app/ui/navigator.h"
#include "app/ui/routes.h"
#include "engine/channel_names.h"
#include "engine/plugin_registry.h"

namespace shell {

namespace {

QCoro::Task<> restoreWindow(QPointer<TrayService> tray)
{
    if (tray) {
        co_await tray->restoreFromTray();
    }
}

// A second start and zembrelvpn-cli reach the client through the profile's control socket.
void serveControlSocket(Application &application, TrayService *tray)
{
    const engine::HostContext &host = application.host();
    if (host.controlAddress.isEmpty()) {
        return;
    }
    auto *commands = new ClientCommands(
        application.graph(), [tray = QPointer<TrayService>(tray)] { return restoreWindow(tray); }, &application);
    // The server is the commands' child: it never asks them once they are gone.
    auto *server = new ControlServer(
        [commands](control::Request request) { return commands->answer(std::move(request)); }, commands);
    server->listen(host.controlAddress, host.controlSocket);
}

} // namespace

void startDesktopShell(Application &application)
{
    const engine::HostContext &host = application.host();
    auto *trayIcon = new TrayIcon(*host.plugins->channel(QLatin1String(engine::channels::kTray)), &application);
    auto *tray = new TrayService(application.windowManager(), *trayIcon,
                                 TrayIconSource::forProfile(application.graph().config().dataDir), &application);
    auto *vpn = new GraphDesktopConnection(application.graph(), &application);
    auto *desktop = new DesktopShell(application.windowManager(), *tray, *vpn, DesktopShellTimings{}, &application);
    desktop->start(host.window);
    new ConnectionNotifier(*vpn, *desktop, application.windowManager(), *trayIcon, &application);
    new ReconnectTriggers(*host.plugins->channel(QLatin1String(engine::channels::kPower)),
                          *host.plugins->channel(QLatin1String(engine::channels::kConnectivity)),
                          reconnectTargetOf(application.graph()), &application);
    serveControlSocket(application, tray);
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
