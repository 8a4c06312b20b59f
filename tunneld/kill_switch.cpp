#include "tunneld/kill_switch.h"

#include "tunneld/command_runner.h"
#include "tunneld/tunnel_error.h"

namespace tunneld {

namespace {

constexpr auto kTable = "zembrel_killswitch";

// What a machine needs to keep its own address on the local network while the block holds:
// DHCP and DHCPv6 leases, and IPv6 neighbour discovery (without it no IPv6 endpoint is reached).
constexpr auto kLocalNetworkOutbound = "        udp sport 68 udp dport 67 accept\n"
                                       "        udp sport 546 udp dport 547 accept\n";
constexpr auto kLocalNetworkInbound = "        udp sport 67 udp dport 68 accept\n"
                                      "        udp sport 547 udp dport 546 accept\n";
constexpr auto kNeighbourDiscovery = "        icmpv6 type { nd-router-solicit, nd-router-advert, nd-neighbor-solicit, "
                                     "nd-neighbor-advert, nd-redirect } accept\n";

QString nft() { return QStringLiteral("nft"); }

QStringList tableArguments(const char *verb)
{
    return {QLatin1String(verb), QStringLiteral("table"), QStringLiteral("inet"), QLatin1String(kTable)};
}

QString family(const QHostAddress &address)
{
    return address.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("ip6") : QStringLiteral("ip");
}

// Printed from the parsed address without any zone, so the text is an address and nothing else.
QString addressText(const QHostAddress &address)
{
    QHostAddress bare = address;
    bare.setScopeId(QString());
    return bare.toString();
}

QString rule(const QString &body) { return QStringLiteral("        ") + body + QLatin1Char('\n'); }

} // namespace

// The interface name is checked when the helper starts (letters, digits, "_", "-", ".") and
// every address is printed from its parsed form, so nothing from a caller reaches the text raw.
QByteArray KillSwitch::ruleset(const BlockOpenings &openings)
{
    const QString table = QLatin1String(kTable);
    const QString tunnel = QLatin1Char('"') + openings.interfaceName + QLatin1Char('"');
    QString outbound;
    QString inbound;
    for (const ResolvedEndpoint &endpoint : openings.endpoints) {
        const QString address = addressText(endpoint.address);
        const QString port = QString::number(endpoint.port);
        outbound += rule(family(endpoint.address) + QStringLiteral(" daddr ") + address + QStringLiteral(" udp dport ")
                         + port + QStringLiteral(" accept"));
        inbound += rule(family(endpoint.address) + QStringLiteral(" saddr ") + address + QStringLiteral(" udp sport ")
                        + port + QStringLiteral(" accept"));
    }
    for (const QHostAddress &allowed : openings.allowedAddresses) {
        outbound +=
            rule(family(allowed) + QStringLiteral(" daddr ") + addressText(allowed) + QStringLiteral(" accept"));
        inbound += rule(family(allowed) + QStringLiteral(" saddr ") + addressText(allowed)
                        + QStringLiteral(" ct state established,related accept"));
    }
    // Adding and deleting the table first makes the whole text one replacing transaction.
    const QString text =
        QStringLiteral("table inet ") + table + QStringLiteral("\ndelete table inet ") + table
        + QStringLiteral("\ntable inet ") + table + QStringLiteral(" {\n    chain output {\n")
        + QStringLiteral("        type filter hook output priority 0; policy drop;\n")
        + rule(QStringLiteral("oifname \"lo\" accept"))
        + rule(QStringLiteral("oifname ") + tunnel + QStringLiteral(" accept")) + QLatin1String(kLocalNetworkOutbound)
        + QLatin1String(kNeighbourDiscovery) + outbound + QStringLiteral("    }\n    chain input {\n")
        + QStringLiteral("        type filter hook input priority 0; policy drop;\n")
        + rule(QStringLiteral("iifname \"lo\" accept"))
        + rule(QStringLiteral("iifname ") + tunnel + QStringLiteral(" accept")) + QLatin1String(kLocalNetworkInbound)
        + QLatin1String(kNeighbourDiscovery) + inbound + QStringLiteral("    }\n    chain forward {\n")
        + QStringLiteral("        type filter hook forward priority 0; policy drop;\n")
        + rule(QStringLiteral("iifname ") + tunnel + QStringLiteral(" accept"))
        + rule(QStringLiteral("oifname ") + tunnel + QStringLiteral(" accept")) + QStringLiteral("    }\n}\n");
    return text.toUtf8();
}

void KillSwitch::engage(const BlockOpenings &openings)
{
    runChecked(QStringLiteral("The kill switch could not block traffic outside the tunnel"), nft(),
               {QStringLiteral("-f"), QStringLiteral("-")}, ruleset(openings));
}

void KillSwitch::release()
{
    if (isEngaged()) {
        runChecked(QStringLiteral("The kill switch could not be turned off"), nft(), tableArguments("delete"));
    }
}

bool KillSwitch::isEngaged() { return runCommand(nft(), tableArguments("list")).ok(); }

} // namespace tunneld
