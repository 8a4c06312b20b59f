#pragma once

#include "app/servers/vps_server.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace servers {

// The machines one node is bound to, in the order the backend listed them.
struct VpsGroup {
    qint64 id = 0;
    QString name;
    QList<VpsServer> vpsServers;

    [[nodiscard]] QJsonObject toJson() const;

    friend bool operator==(const VpsGroup &, const VpsGroup &) = default;
};

} // namespace servers
