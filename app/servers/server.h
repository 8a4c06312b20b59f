#pragma once

#include "app/servers/server_platforms.h"
#include "app/servers/sub_server.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace servers {

// One location as the user sees it: one row of the locations panel.
struct Server {
    qint64 id = 0;
    QString name;
    QString image; // URL of the flag picture
    std::optional<qint64> userId;
    ServerPlatforms platforms;
    QString type = QStringLiteral("dedicated");
    bool status = false;
    QDateTime createdAt;
    QList<SubServer> subServers;

    [[nodiscard]] QJsonObject toJson() const;

    friend bool operator==(const Server &, const Server &) = default;
};

} // namespace servers
