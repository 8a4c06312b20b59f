/*
 * Builds the answer from the inside out: machines are collected into a node's group, nodes into a
 * location and locations into the top-level object, which is then written as bytes. Ids, statuses,
 * types and dates come from the loop counters by arithmetic, with no random numbers or clock, so
 * equal arguments describe an equal catalogue and separate runs can be compared.
 */
#include "synthetic_catalogue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace bench {

namespace {

const char *const kRoles[] = {"primary", "secondary", "backup"};
const char *const kStatuses[] = {"active", "1", "online"};

QJsonObject machine(int id, int index)
{
    const QString host = QStringLiteral("vps-%1.vpn.example.net").arg(id);
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), QStringLiteral("vps-%1").arg(id)},
        {QStringLiteral("domain"), host},
        {QStringLiteral("ip"), QStringLiteral("10.%1.%2.%3").arg(id / 65536 % 256).arg(id / 256 % 256).arg(id % 256)},
        {QStringLiteral("role"), QLatin1String(kRoles[index % 3])},
        // One machine in eleven is down, so pruning has work to do.
        {QStringLiteral("status"), id % 11 == 0 ? QJsonValue(false) : QJsonValue(QLatin1String(kStatuses[id % 3]))},
        {QStringLiteral("health_score"), (id * 37) % 100},
        {QStringLiteral("type"), QStringLiteral("wireguard")},
    };
}

} // namespace

QByteArray syntheticCatalogue(int locations, int nodes, int machines)
{
    QJsonArray servers;
    // Runs on across nodes and locations, so machine ids do not repeat; 5000 x 3 x 3 uses 1 to
    // 45000.
    int nextMachine = 1;
    for (int a = 1; a <= locations; ++a) {
        QJsonArray subServers;
        for (int d = 1; d <= nodes; ++d) {
            // Unique for up to ten nodes a location: location 1 takes 11 to 20, and an eleventh
            // node would get 21, the id of location 2's first node.
            const int nodeId = a * 10 + d;
            QJsonArray vpsServers;
            for (int m = 0; m < machines; ++m) {
                vpsServers.append(machine(nextMachine++, m));
            }
            subServers.append(QJsonObject{
                {QStringLiteral("id"), nodeId},
                {QStringLiteral("server_id"), a},
                {QStringLiteral("name"), QStringLiteral("City %1 Node %2").arg(a).arg(d)},
                {QStringLiteral("status"), d % 5 == 0 ? QJsonValue(0) : QJsonValue(true)},
                {QStringLiteral("vps_group"),
                 QJsonObject{{QStringLiteral("id"), nodeId},
                             {QStringLiteral("name"), QStringLiteral("group %1").arg(nodeId)},
                             {QStringLiteral("vps_servers"), vpsServers}}},
            });
        }
        // The day stays within 01 to 28: location 27 gets 28 and location 28 gets 01.
        servers.append(QJsonObject{
            {QStringLiteral("id"), a},
            {QStringLiteral("name"), QStringLiteral("Location %1").arg(a)},
            {QStringLiteral("image"), QStringLiteral("https://cdn.example.net/flags/%1.svg").arg(a % 200)},
            {QStringLiteral("user_id"), QJsonValue()},
            {QStringLiteral("platforms"), QJsonObject{{QStringLiteral("android"), true},
                                                      {QStringLiteral("ios"), true},
                                                      {QStringLiteral("macos"), false},
                                                      {QStringLiteral("windows"), true}}},
            {QStringLiteral("type"), a % 4 == 0 ? QStringLiteral("premium") : QStringLiteral("free")},
            {QStringLiteral("status"), a % 17 != 0},
            {QStringLiteral("created_at"),
             QStringLiteral("2024-05-%1T08:30:00.000000Z").arg(a % 28 + 1, 2, 10, QLatin1Char('0'))},
            {QStringLiteral("sub_servers"), subServers},
        });
    }
    const QJsonObject answer{{QStringLiteral("status"), true}, {QStringLiteral("servers"), servers}};
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

} // namespace bench
