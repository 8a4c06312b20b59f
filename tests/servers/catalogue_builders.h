#pragma once

#include "app/servers/server.h"

#include <QList>
#include <QString>

// Small builders for catalogue records, so rule tests read as the situation they set up.
namespace testcatalogue {

inline servers::VpsServer machine(qint64 id, const QString &role = QStringLiteral("primary"), qint64 health = 0,
                                  bool status = true)
{
    servers::VpsServer result;
    result.id = id;
    result.role = role;
    result.healthScore = health;
    result.status = status;
    result.domain = QStringLiteral("vps%1.example.net").arg(id);
    result.ip = QStringLiteral("10.0.0.%1").arg(id);
    return result;
}

inline servers::SubServer node(qint64 id, QList<servers::VpsServer> machines, bool status = true)
{
    servers::SubServer result;
    result.id = id;
    result.name = QStringLiteral("node %1").arg(id);
    result.status = status;
    result.vpsGroup.id = id;
    result.vpsGroup.name = QStringLiteral("group %1").arg(id);
    result.vpsGroup.vpsServers = std::move(machines);
    return result;
}

inline servers::Server location(qint64 id, QList<servers::SubServer> nodes, bool status = true,
                                const QString &type = QStringLiteral("shared"))
{
    servers::Server result;
    result.id = id;
    result.name = QStringLiteral("location %1").arg(id);
    result.status = status;
    result.type = type;
    result.subServers = std::move(nodes);
    return result;
}

// The ids of machines in their order, for comparing an ordering in one line.
inline QList<qint64> idsOf(const QList<servers::VpsServer> &machines)
{
    QList<qint64> ids;
    for (const servers::VpsServer &m : machines) {
        ids.append(m.id);
    }
    return ids;
}

} // namespace testcatalogue
