/*
 * Writes the group back to JSON with its machines in list order, each through VpsServer::toJson;
 * no machines give an empty array.
 */
#include "app/servers/vps_group.h"

#include <QJsonArray>

namespace servers {

QJsonObject VpsGroup::toJson() const
{
    QJsonArray machines;
    for (const VpsServer &machine : vpsServers) {
        machines.append(machine.toJson());
    }
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("vps_servers"), machines},
    };
}

} // namespace servers
