#pragma once

#include <QJsonObject>
#include <QString>

namespace servers {

// One VPS machine of a node. A WireGuard configuration is always requested for its id;
// its domain is the connect target and, with the ip, the latency probe address.
struct VpsServer {
    qint64 id = 0;
    QString name;
    QString domain;
    QString ip;
    QString role = QStringLiteral("primary");
    bool status = true;
    qint64 healthScore = 0; // higher is better
    QString type;

    [[nodiscard]] QJsonObject toJson() const;

    friend bool operator==(const VpsServer &, const VpsServer &) = default;
};

} // namespace servers
