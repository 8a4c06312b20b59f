#include "app/servers/server.h"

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
        {QStringLiteral("created_at"), createdAt.toString(Qt::ISODateWithMs)},
        {QStringLiteral("sub_servers"), nodes},
    };
    if (userId) {
        json.insert(QStringLiteral("user_id"), *userId);
    }
    return json;
}

} // namespace servers
