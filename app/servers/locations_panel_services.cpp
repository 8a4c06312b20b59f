// How the locations panel reaches the rest of the running program.
#include "app/servers/locations_panel_services.h"

#include "app/servers/icmp_ping.h"
#include "app/shell/app_config.h"
#include "app/shell/app_context.h"
#include "app/shell/log_sink.h"
#include "engine/channel.h"
#include "engine/channel_names.h"
#include "engine/plugin_registry.h"

namespace servers {

namespace {

QCoro::Task<std::optional<std::chrono::nanoseconds>> pingOnce(QString host)
{
    // One facility for the process, so its limit of echoes at once holds across panels.
    static IcmpPing facility;
    return facility.ping(std::move(host));
}

QCoro::Task<bool> launchThroughPlugin(QUrl url, bool external)
{
    shell::AppContext *context = shell::AppContext::current();
    if (!context) {
        co_return false;
    }
    engine::Channel *channel = context->plugins().channel(QLatin1String(engine::channels::kUrlLauncher));
    const QVariantMap arguments{
        {QStringLiteral("url"), url.toString()},
        {QStringLiteral("mode"), external ? QStringLiteral("externalApplication") : QStringLiteral("platformDefault")}};
    auto launched = channel->invoke(QStringLiteral("launch"), arguments);
    const QVariant answer = co_await std::move(launched);
    co_return answer.toBool();
}

} // namespace

LocationsPanelEnvironment::LocationsPanelEnvironment(LocationsPanelServices services) : m_services(std::move(services))
{
}

LocationsPanelEnvironment::LocationsPanelEnvironment(shell::StateGraph &graph)
{
    LocationsPanelServices &services = m_services;
    services.connection = vpn::connectionControlFor(graph);
    services.ping = pingOnce;
    services.showErrorNotice = [](const QString &text) { logSink(QStringLiteral("Locations: ") + text); };
    services.launchUrl = launchThroughPlugin;
    services.contactPageUrl = shell::AppConfig::current().contactPageUrl;
}

} // namespace servers
