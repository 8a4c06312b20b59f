#include "plugins/connectivity/default_routes.h"

#include <QFile>

namespace plugins::connectivity {

namespace {

QByteArray readTable(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void addOnce(QStringList &names, const QByteArray &name)
{
    const QString text = QString::fromLatin1(name);
    if (!names.contains(text)) {
        names.append(text);
    }
}

} // namespace

QStringList defaultRouteInterfaces(const QByteArray &ipv4Table, const QByteArray &ipv6Table)
{
    QStringList names;
    // "Iface Destination Gateway Flags RefCnt Use Metric Mask ...": a default route has
    // destination and mask 0. The first line names the columns.
    const QList<QByteArray> ipv4Lines = ipv4Table.split('\n');
    for (qsizetype i = 1; i < ipv4Lines.size(); ++i) {
        const QList<QByteArray> columns = ipv4Lines[i].simplified().split(' ');
        if (columns.size() >= 8 && columns[1] == "00000000" && columns[7] == "00000000") {
            addOnce(names, columns[0]);
        }
    }
    // "destination prefix-length source source-length next-hop metric refcnt use flags iface",
    // no header; ::/0 is the default route ("lo" holds the unreachable catch-all routes).
    for (const QByteArray &line : ipv6Table.split('\n')) {
        const QList<QByteArray> columns = line.simplified().split(' ');
        if (columns.size() >= 10 && columns[0] == QByteArray(32, '0') && columns[1] == "00" && columns[9] != "lo") {
            addOnce(names, columns[9]);
        }
    }
    return names;
}

QStringList currentDefaultRouteInterfaces()
{
    return defaultRouteInterfaces(readTable(QStringLiteral("/proc/net/route")),
                                  readTable(QStringLiteral("/proc/net/ipv6_route")));
}

} // namespace plugins::connectivity
