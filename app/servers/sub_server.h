#pragma once

#include "app/servers/vps_group.h"

#include <QJsonObject>
#include <QString>

namespace servers {

// One node of a location, bound to one group of machines.
struct SubServer {
    qint64 id = 0;
    qint64 serverId = 0;
    QString name;
    bool status = true;
    VpsGroup vpsGroup;

    [[nodiscard]] QJsonObject toJson() const;

    friend bool operator==(const SubServer &, const SubServer &) = default;
};

} // namespace servers
