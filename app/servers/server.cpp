/*
 * Writes a location back to JSON, nesting its nodes in list order through SubServer::toJson.
 */
#include "app/servers/server.h"

#include "app/servers/iso_date_time.h"

#include <QJsonArray>

namespace servers {

QJsonObject Server::toJson() const
{
    QJsonArray nodes;
    for (const SubServer &node : subServers) {
        nodes.append(node.toJson());
    }
    QJsonObject json{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("image"), image},
        {QStringLiteral("platforms"), platforms.toJson()},
        {QStringLiteral("type"), type},
        {QStringLiteral("status"), status},
        {QStringLiteral("created_at"), isoDateTimeText(createdAt)},
        {QStringLiteral("sub_servers"), nodes},
    };
    // The key is left out when there is no user id, rather than written as null, so absence stays
    // distinct from an id of 0.
    if (userId) {
        json.insert(QStringLiteral("user_id"), *userId);
    }
    return json;
}

} // namespace servers
