/*
 * Writes the list back to JSON in stored order, each location through Server::toJson; an empty
 * list gives an empty array.
 */
#include "app/servers/server_list_response.h"

#include <QJsonArray>

namespace servers {

QJsonObject ServerListResponse::toJson() const
{
    QJsonArray locations;
    for (const Server &location : servers) {
        locations.append(location.toJson());
    }
    return QJsonObject{
        {QStringLiteral("status"), status},
        {QStringLiteral("servers"), locations},
    };
}

} // namespace servers
