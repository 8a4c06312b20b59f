#pragma once

#include "app/servers/server.h"

#include <QJsonObject>
#include <QList>

namespace servers {

// The answer of either list endpoint after parsing and pruning. The status is carried only.
struct ServerListResponse {
    bool status = false;
    QList<Server> servers;

    [[nodiscard]] QJsonObject toJson() const;

    friend bool operator==(const ServerListResponse &, const ServerListResponse &) = default;
};

} // namespace servers
