/*
 * Writes one machine as a flat JSON object with each field present, so empty texts and a zero id
 * are written rather than left out.
 */
#include "app/servers/vps_server.h"

namespace servers {

QJsonObject VpsServer::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("domain"), domain},
        {QStringLiteral("ip"), ip},
        {QStringLiteral("role"), role},
        {QStringLiteral("status"), status},
        {QStringLiteral("health_score"), healthScore},
        {QStringLiteral("type"), type},
    };
}

} // namespace servers
