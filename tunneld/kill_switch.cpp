/*
 * Writes the block as three nftables chains, output, input and forward, and passes the text to one
 * NftTable. ruleset and engage both build it with chains(), so they describe the same block for
 * the same openings. The class keeps no state of its own: whether the block stands is asked of the
 * table.
 */
#include "tunneld/kill_switch.h"

#include "tunneld/nft_table.h"

namespace tunneld {

namespace {

const NftTable kKillSwitchTable("zembrel_killswitch");

// What a machine needs to keep its own address on the local network while the block holds:
// DHCP and DHCPv6 leases, and IPv6 neighbour discovery (without it no IPv6 endpoint is reached).
constexpr auto kLocalNetworkOutbound = "        udp sport 68 udp dport 67 accept\n"
                                       "        udp sport 546 udp dport 547 accept\n";
// The ports mirror the outbound rules. They are matched without connection state because an answer
// to a broadcast or multicast request need not belong to a tracked connection.
constexpr auto kLocalNetworkInbound = "        udp sport 67 udp dport 68 accept\n"
                                      "        udp sport 547 udp dport 546 accept\n";

// The chains of the block: everything in, out and forwarded is dropped but its openings.
QString chains(const BlockOpenings &openings)
{
    const QString tunnel = NftTable::interface(openings.interfaceName);
    QString outbound = NftTable::endpointRules(openings.endpoints, true);
    QString inbound = NftTable::endpointRules(openings.endpoints, false);
    for (const QHostAddress &allowed : openings.allowedAddresses) {
        // "%1" stays open here so that one text serves both directions: "daddr" for packets going
        // out, "saddr" for those coming in.
        const QString prefix = NftTable::family(allowed) + QStringLiteral(" %1 ") + NftTable::address(allowed);
        outbound += NftTable::rule(prefix.arg(QStringLiteral("daddr")) + QStringLiteral(" accept"));
        // Packets from an allowed address enter only as part of a connection that tracking already
        // knows, so that address cannot open a new one to this machine.
        inbound += NftTable::rule(prefix.arg(QStringLiteral("saddr"))
                                  + QStringLiteral(" ct state established,related accept"));
    }
    // With "policy drop", a packet that no rule accepts is discarded. An accept here ends only
    // this chain: another table on the same hook, such as the leak guard's, can still drop the
    // packet. Forwarded traffic passes only into or out of the tunnel; the endpoints and allowed
    // addresses open nothing for it.
    return QStringLiteral("    chain output {\n        type filter hook output priority 0; policy drop;\n")
           + NftTable::rule(QStringLiteral("oifname \"lo\" accept"))
           + NftTable::rule(QStringLiteral("oifname ") + tunnel + QStringLiteral(" accept"))
           + QLatin1String(kLocalNetworkOutbound) + QLatin1String(kNeighbourDiscoveryRule) + outbound
           + QStringLiteral("    }\n    chain input {\n        type filter hook input priority 0; policy drop;\n")
           + NftTable::rule(QStringLiteral("iifname \"lo\" accept"))
           + NftTable::rule(QStringLiteral("iifname ") + tunnel + QStringLiteral(" accept"))
           + QLatin1String(kLocalNetworkInbound) + QLatin1String(kNeighbourDiscoveryRule) + inbound
           + QStringLiteral("    }\n    chain forward {\n        type filter hook forward priority 0; policy drop;\n")
           + NftTable::rule(QStringLiteral("iifname ") + tunnel + QStringLiteral(" accept"))
           + NftTable::rule(QStringLiteral("oifname ") + tunnel + QStringLiteral(" accept"))
           + QStringLiteral("    }\n");
}

} // namespace

QByteArray KillSwitch::ruleset(const BlockOpenings &openings)
{
    return kKillSwitchTable.replacingText(chains(openings));
}

void KillSwitch::engage(const BlockOpenings &openings)
{
    kKillSwitchTable.install(QStringLiteral("The kill switch could not block traffic outside the tunnel"),
                             chains(openings));
}

void KillSwitch::release() { kKillSwitchTable.remove(QStringLiteral("The kill switch could not be turned off")); }

bool KillSwitch::isEngaged() { return kKillSwitchTable.exists(); }

} // namespace tunneld
