#include "tunneld/tunnel_routes.h"

#include "tunneld/command_runner.h"
#include "tunneld/tunnel_plan.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSet>

#include <optional>

namespace tunneld {

namespace {

// A rule priority of our own, so that removing it never touches anyone else's rules.
constexpr int kTunnelRulePriority = 5219;
// How many copies of a rule a crash may have left behind at most.
constexpr int kMaxLeftoverRules = 16;

bool isIpv6(const QString &network) { return network.contains(QLatin1Char(':')); }

bool isIpv6(const QHostAddress &address) { return address.protocol() == QAbstractSocket::IPv6Protocol; }

bool ipv6Available() { return QFileInfo::exists(QStringLiteral("/proc/net/if_inet6")); }

QString familyFlag(bool v6) { return v6 ? QStringLiteral("-6") : QStringLiteral("-4"); }

QString table() { return QString::number(kTunnelRoutingTable); }

QStringList tunnelRule(bool v6, const QString &verb)
{
    return {familyFlag(v6),
            QStringLiteral("rule"),
            verb,
            QStringLiteral("not"),
            QStringLiteral("fwmark"),
            table(),
            QStringLiteral("table"),
            table(),
            QStringLiteral("priority"),
            QString::number(kTunnelRulePriority)};
}

// The route's copy in the tunnel's table, from the parsed network and a checked device name;
// none for a name that ip could read as something else.
std::optional<QString> onLinkCopy(const OnLinkRoute &route)
{
    static const QRegularExpression deviceName(QStringLiteral("^[A-Za-z0-9_.-]{1,15}$"));
    if (route.network.isNull() || route.prefixLength <= 0 || !deviceName.match(route.device).hasMatch()) {
        return std::nullopt;
    }
    // Appended: two interfaces may hold the same network (every IPv6 link has fe80::/64), and
    // adding the second copy would fail as existing.
    return QStringLiteral("route append ") + route.network.toString() + QLatin1Char('/')
           + QString::number(route.prefixLength) + QStringLiteral(" dev ") + route.device + QStringLiteral(" table ")
           + table();
}

} // namespace

QList<OnLinkRoute> TunnelRoutes::onLinkRoutes()
{
    QList<OnLinkRoute> routes = kernelOnLinkRoutes(false);
    if (ipv6Available()) {
        routes += kernelOnLinkRoutes(true);
    }
    return routes;
}

TunnelRoutes::Commands TunnelRoutes::commands(const QString &interfaceName, const QStringList &allowedNetworks,
                                              const QList<OnLinkRoute> &onLink)
{
    Commands commands;
    QSet<bool> defaultFamilies;
    QSet<QString> seen;
    for (const QString &network : allowedNetworks) {
        const bool v6 = isIpv6(network);
        if (seen.contains(network) || (v6 && !ipv6Available())) {
            continue;
        }
        seen.insert(network);
        QString line = QStringLiteral("route add ") + network + QStringLiteral(" dev ") + interfaceName;
        if (network.endsWith(QLatin1String("/0"))) {
            defaultFamilies.insert(v6);
            line += QStringLiteral(" table ") + table();
        }
        (v6 ? commands.ipv6 : commands.ipv4).append(line);
    }
    for (const bool v6 : {false, true}) {
        if (!defaultFamilies.contains(v6)) {
            continue;
        }
        QStringList &lines = v6 ? commands.ipv6 : commands.ipv4;
        for (const OnLinkRoute &route : onLink) {
            if (isIpv6(route.network) != v6) {
                continue;
            }
            if (const std::optional<QString> copy = onLinkCopy(route)) {
                lines.append(*copy);
            }
        }
        // Batch lines carry no family flag: each family's lines go to an ip of that family.
        lines.append(tunnelRule(v6, QStringLiteral("add")).mid(1).join(QLatin1Char(' ')));
    }
    return commands;
}

void TunnelRoutes::removeRules()
{
    for (const bool v6 : {false, true}) {
        if (v6 && !ipv6Available()) {
            continue;
        }
        for (int attempt = 0; attempt < kMaxLeftoverRules; ++attempt) {
            if (!runCommand(ipTool(), tunnelRule(v6, QStringLiteral("del"))).ok()) {
                break;
            }
        }
        (void)runCommand(ipTool(), {familyFlag(v6), QStringLiteral("route"), QStringLiteral("flush"),
                                    QStringLiteral("table"), table()});
    }
}

} // namespace tunneld
