#include "app/servers/sub_server.h"

namespace servers {

QJsonObject SubServer::toJson() const
{
    QJsonObject json{
        {QStringLiteral("id"), id},
        {QStringLiteral("server_id"), serverId},
        {QStringLiteral("name"), name},
        {QStringLiteral("status"), status},
    };
    // A node read from the legacy single-address form goes back in that form: its one machine
    // has no id, and a machine without one is skipped inside a "vps_group".
    const bool legacyForm = vpsGroup.id == 0 && vpsGroup.name == QLatin1String("Default Group")
                            && vpsGroup.vpsServers.size() == 1 && vpsGroup.vpsServers.first().id == 0;
    if (legacyForm) {
        json.insert(QStringLiteral("ipsec_server"), vpsGroup.vpsServers.first().domain);
        json.insert(QStringLiteral("ip_address"), vpsGroup.vpsServers.first().ip);
    } else {
        json.insert(QStringLiteral("vps_group"), vpsGroup.toJson());
    }
    return json;
}

} // namespace servers
