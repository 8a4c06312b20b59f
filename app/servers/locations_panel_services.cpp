// How the locations panel reaches the rest of the running program.
#include "app/servers/locations_panel_services.h"

#include "app/servers/icmp_ping.h"
#include "app/shell/app_config.h"
#include "app/shell/notice_service.h"
#include "app/shell/state_graph.h"
#include "app/shell/url_launcher.h"

namespace servers {

namespace {

QCoro::Task<std::optional<std::chrono::nanoseconds>> pingOnce(QString host)
{
    // One facility for the process, so its limit of echoes at once holds across panels.
    static IcmpPing facility;
    return facility.ping(std::move(host));
}

} // namespace

LocationsPanelEnvironment::LocationsPanelEnvironment(LocationsPanelServices services) : m_services(std::move(services))
{
}

// The graph owns this environment, so it outlives every function that refers to it here.
LocationsPanelEnvironment::LocationsPanelEnvironment(shell::StateGraph &graph)
{
    LocationsPanelServices &services = m_services;
    services.connection = vpn::connectionControlFor(graph);
    services.ping = pingOnce;
    services.showErrorNotice = [&graph](const QString &text) {
        graph.read<shell::NoticeService>().showErrorNotice(text);
    };
    // A desktop has one way to open a link, the system's handler, so both modes take it.
    services.launchUrl = [&graph](QUrl url, bool) { return graph.read<shell::UrlLauncher>().launch(std::move(url)); };
    services.contactPageUrl = shell::AppConfig::current().contactPageUrl;
}

} // namespace servers
