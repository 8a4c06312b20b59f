#include "app/servers/sub_server.h"

namespace servers {

QJsonObject SubServer::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("server_id"), serverId},
        {QStringLiteral("name"), name},
        {QStringLiteral("status"), status},
        {QStringLiteral("vps_group"), vpsGroup.toJson()},
    };
}

} // namespace servers
