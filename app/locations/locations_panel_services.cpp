// How the locations panel reaches the rest of the running program.
#include "app/locations/locations_panel_services.h"

#include "app/core/app_config.h"
#include "app/core/state_graph.h"
#include "app/locations/icmp_ping.h"
#include "app/ui/notice_service.h"
#include "app/ui/url_launcher.h"

namespace locations {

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
LocationsPanelEnvironment::LocationsPanelEnvironment(core::StateGraph &graph)
{
    LocationsPanelServices &services = m_services;
    services.connection = vpn::screenConnectionFor(graph);
    services.ping = pingOnce;
    services.showErrorNotice = [&graph](const QString &text) { graph.read<ui::NoticeService>().showErrorNotice(text); };
    // A desktop has one way to open a link, the system's handler, so both modes take it.
    services.launchUrl = [&graph](QUrl url, bool) { return graph.read<ui::UrlLauncher>().launch(std::move(url)); };
    services.contactPageUrl = graph.config().contactPageUrl;
}

} // namespace locations
