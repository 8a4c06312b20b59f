/*
 * Turns short lists of locations and nodes into the compact JSON body of a catalogue answer. The
 * result nests from location to `sub_servers`, then to each node's `vps_group` and its single
 * machine. Values the specs do not carry, such as the status and health score, are fixed, so a
 * test states only what it varies.
 */
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <string>

// Catalogue answers for the panel's tests, written as the list endpoints answer: each node is
// bound to one primary machine whose domain is the node's probe host.
namespace testcatalogue {

struct NodeSpec {
    qint64 id = 0;
    QString name;
    QString host;
    QString role = QStringLiteral("primary");
};

struct LocationSpec {
    qint64 id = 0;
    QString name;
    QList<NodeSpec> nodes;
    QString image{};
};

inline std::string catalogueJson(const QList<LocationSpec> &locations, bool dedicated = false)
{
    QJsonArray list;
    for (const LocationSpec &location : locations) {
        QJsonArray nodes;
        for (const NodeSpec &node : location.nodes) {
            // The machine's id is ten times the node's, so node 7 has machine 70, while the group
            // below reuses 7. `host` fills both the domain and the ip.
            const QJsonObject machine{{QStringLiteral("id"), node.id * 10},  {QStringLiteral("name"), node.name},
                                      {QStringLiteral("domain"), node.host}, {QStringLiteral("ip"), node.host},
                                      {QStringLiteral("role"), node.role},   {QStringLiteral("status"), true},
                                      {QStringLiteral("health_score"), 50}};
            const QJsonObject group{{QStringLiteral("id"), node.id},
                                    {QStringLiteral("name"), node.name},
                                    {QStringLiteral("vps_servers"), QJsonArray{machine}}};
            nodes.append(QJsonObject{{QStringLiteral("id"), node.id},
                                     {QStringLiteral("server_id"), location.id},
                                     {QStringLiteral("name"), node.name},
                                     {QStringLiteral("status"), true},
                                     {QStringLiteral("vps_group"), group}});
        }
        list.append(QJsonObject{{QStringLiteral("id"), location.id},
                                {QStringLiteral("name"), location.name},
                                {QStringLiteral("image"), location.image},
                                {QStringLiteral("type"), QStringLiteral("free")},
                                {QStringLiteral("status"), true},
                                {QStringLiteral("sub_servers"), nodes}});
    }
    // `dedicated` changes only the key that holds the list; the entries are built alike either
    // way. With no locations the key is still there, with an empty array.
    const QJsonObject answer{{QStringLiteral("status"), true},
                             {dedicated ? QStringLiteral("dedicated_servers") : QStringLiteral("servers"), list}};
    return QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace testcatalogue
