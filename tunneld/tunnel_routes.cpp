#include "tunneld/tunnel_routes.h"

#include "tunneld/command_runner.h"
#include "tunneld/tunnel_plan.h"

#include <QFileInfo>
#include <QSet>

namespace tunneld {

namespace {

// Rule priorities of our own, so that removing them never touches anyone else's rules.
constexpr int kSuppressRulePriority = 5218;
constexpr int kTunnelRulePriority = 5219;
// How many copies of a rule a crash may have left behind at most.
constexpr int kMaxLeftoverRules = 16;

QString ip() { return QStringLiteral("ip"); }

bool isIpv6(const QString &network) { return network.contains(QLatin1Char(':')); }

bool ipv6Available() { return QFileInfo::exists(QStringLiteral("/proc/net/if_inet6")); }

QString familyFlag(bool v6) { return v6 ? QStringLiteral("-6") : QStringLiteral("-4"); }

QStringList tunnelRule(bool v6)
{
    return {familyFlag(v6),
            QStringLiteral("rule"),
            QStringLiteral("%1"),
            QStringLiteral("not"),
            QStringLiteral("fwmark"),
            QString::number(kTunnelRoutingTable),
            QStringLiteral("table"),
            QString::number(kTunnelRoutingTable),
            QStringLiteral("priority"),
            QString::number(kTunnelRulePriority)};
}

QStringList suppressRule(bool v6)
{
    return {familyFlag(v6),          QStringLiteral("rule"),     QStringLiteral("%1"),
            QStringLiteral("table"), QStringLiteral("main"),     QStringLiteral("suppress_prefixlength"),
            QStringLiteral("0"),     QStringLiteral("priority"), QString::number(kSuppressRulePriority)};
}

QStringList withVerb(QStringList rule, const QString &verb)
{
    rule[2] = verb;
    return rule;
}

} // namespace

TunnelRoutes::Commands TunnelRoutes::commands(const QString &interfaceName, const QStringList &allowedNetworks)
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
        QString line = QStringLiteral("route add %1 dev %2").arg(network, interfaceName);
        if (network.endsWith(QLatin1String("/0"))) {
            defaultFamilies.insert(v6);
            line += QStringLiteral(" table %1").arg(kTunnelRoutingTable);
        }
        (v6 ? commands.ipv6 : commands.ipv4).append(line);
    }
    for (const bool v6 : {false, true}) {
        if (defaultFamilies.contains(v6)) {
            // Batch lines carry no family flag: each family's lines go to an ip of that family.
            for (const QStringList &rule : {tunnelRule(v6), suppressRule(v6)}) {
                (v6 ? commands.ipv6 : commands.ipv4)
                    .append(withVerb(rule, QStringLiteral("add")).mid(1).join(QLatin1Char(' ')));
            }
        }
    }
    return commands;
}

void TunnelRoutes::removeRules()
{
    for (const bool v6 : {false, true}) {
        if (v6 && !ipv6Available()) {
            continue;
        }
        for (const QStringList &rule : {tunnelRule(v6), suppressRule(v6)}) {
            for (int attempt = 0; attempt < kMaxLeftoverRules; ++attempt) {
                if (!runCommand(ip(), withVerb(rule, QStringLiteral("del"))).ok()) {
                    break;
                }
            }
        }
    }
}

} // namespace tunneld
