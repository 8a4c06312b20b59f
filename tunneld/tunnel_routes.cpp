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

QString ip() { return QStringLiteral("ip"); }

bool isIpv6(const QString &network) { return network.contains(QLatin1Char(':')); }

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

// "10.0.0.0/24 dev eth0 proto kernel scope link src 10.0.0.2" → the route's copy in the
// tunnel's table, built from the parsed network and a checked device name; none for anything
// else (a route through a gateway, a broadcast or unreachable route, a malformed line).
std::optional<QString> onLinkCopy(const QByteArray &line, bool v6)
{
    static const QRegularExpression deviceName(QStringLiteral("^[A-Za-z0-9_.-]{1,15}$"));
    const QStringList words = QString::fromLatin1(line).simplified().split(QLatin1Char(' '));
    const qsizetype dev = words.indexOf(QStringLiteral("dev"));
    if (words.size() < 3 || dev != 1 || words.contains(QStringLiteral("via")) || dev + 1 >= words.size()
        || !deviceName.match(words.at(dev + 1)).hasMatch()) {
        return std::nullopt;
    }
    const QPair<QHostAddress, int> network = QHostAddress::parseSubnet(words.first());
    const bool family =
        network.first.protocol() == (v6 ? QAbstractSocket::IPv6Protocol : QAbstractSocket::IPv4Protocol);
    if (network.first.isNull() || !family || network.second <= 0) {
        return std::nullopt;
    }
    // Appended: two interfaces may hold the same network (every IPv6 link has fe80::/64), and
    // adding the second copy would fail as existing.
    return QStringLiteral("route append ") + network.first.toString() + QLatin1Char('/')
           + QString::number(network.second) + QStringLiteral(" dev ") + words.at(dev + 1) + QStringLiteral(" table ")
           + table();
}

} // namespace

QByteArray TunnelRoutes::onLinkRoutes(bool ipv6)
{
    if (ipv6 && !ipv6Available()) {
        return {};
    }
    return runCommand(ip(), {familyFlag(ipv6), QStringLiteral("route"), QStringLiteral("show"), QStringLiteral("table"),
                             QStringLiteral("main"), QStringLiteral("proto"), QStringLiteral("kernel")})
        .output;
}

TunnelRoutes::Commands TunnelRoutes::commands(const QString &interfaceName, const QStringList &allowedNetworks,
                                              const QByteArray &onLinkIpv4, const QByteArray &onLinkIpv6)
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
        for (const QByteArray &route : (v6 ? onLinkIpv6 : onLinkIpv4).split('\n')) {
            if (const std::optional<QString> copy = onLinkCopy(route, v6)) {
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
            if (!runCommand(ip(), tunnelRule(v6, QStringLiteral("del"))).ok()) {
                break;
            }
        }
        (void)runCommand(
            ip(), {familyFlag(v6), QStringLiteral("route"), QStringLiteral("flush"), QStringLiteral("table"), table()});
    }
}

} // namespace tunneld
