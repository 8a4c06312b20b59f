/*
 * Turns a tunnel's configuration into a plan, and the plan into the same set of rules for the
 * output and forward hooks. Unlike the kill switch, these chains accept by default and drop only
 * DNS and IPv6 that would leave outside the tunnel, each only if the plan asks for it.
 */
#include "tunneld/leak_guard.h"

#include "tunneld/nft_table.h"

namespace tunneld {

namespace {

const NftTable kLeakGuardTable("zembrel_leakguard");

// One chain of the guard: `hook` is "output" or "forward".
QString chain(const char *hook, const LeakGuardPlan &plan)
{
    const BlockOpenings &openings = plan.openings;
    const QString tunnel = NftTable::interface(openings.interfaceName);
    // Both "%1" take the hook's name, so "output" gives a chain named output on the output hook.
    QString text = QStringLiteral("    chain %1 {\n        type filter hook %1 priority 0; policy accept;\n")
                       .arg(QLatin1String(hook));
    // The order matters: the first accept or drop that matches ends the chain, so the openings
    // must stand above the drops.
    text += NftTable::rule(QStringLiteral("oifname \"lo\" accept"));
    text += NftTable::rule(QStringLiteral("oifname ") + tunnel + QStringLiteral(" accept"));
    // An endpoint may listen on port 53 itself, and the backend may have only an IPv6 address.
    text += NftTable::endpointRules(openings.endpoints, true);
    for (const QHostAddress &allowed : openings.allowedAddresses) {
        text += NftTable::rule(NftTable::family(allowed) + QStringLiteral(" daddr ") + NftTable::address(allowed)
                               + QStringLiteral(" accept"));
    }
    for (const QHostAddress &server : plan.dnsServers) {
        text += NftTable::rule(NftTable::family(server) + QStringLiteral(" daddr ") + NftTable::address(server)
                               + QStringLiteral(" meta l4proto { tcp, udp } th dport 53 accept"));
    }
    if (!plan.dnsServers.isEmpty()) {
        text += NftTable::rule(QStringLiteral("meta l4proto { tcp, udp } th dport 53 drop"));
    }
    if (plan.blockIpv6) {
        // Neighbour discovery is IPv6 itself and has to come before the drop that would catch it.
        text += QLatin1String(kNeighbourDiscoveryRule);
        text += NftTable::rule(QStringLiteral("meta nfproto ipv6 drop"));
    }
    return text + QStringLiteral("    }\n");
}

QString chains(const LeakGuardPlan &plan) { return chain("output", plan) + chain("forward", plan); }

} // namespace

LeakGuardPlan planLeakGuard(BlockOpenings openings, const QStringList &interfaceAddresses,
                            const QStringList &dnsEntries)
{
    LeakGuardPlan plan{.openings = std::move(openings), .blockIpv6 = true, .dnsServers = {}};
    for (const QString &written : interfaceAddresses) {
        if (QHostAddress(written.section(QLatin1Char('/'), 0, 0).trimmed()).protocol()
            == QAbstractSocket::IPv6Protocol) {
            plan.blockIpv6 = false;
        }
    }
    for (const QString &entry : dnsEntries) {
        const QHostAddress server(entry.trimmed());
        if (!server.isNull()) {
            plan.dnsServers.append(server);
        }
    }
    return plan;
}

QByteArray LeakGuard::ruleset(const LeakGuardPlan &plan) { return kLeakGuardTable.replacingText(chains(plan)); }

void LeakGuard::engage(const LeakGuardPlan &plan)
{
    if (!plan.guardsAnything()) {
        // A guard left from an earlier plan must go even though this plan needs none.
        release();
        return;
    }
    kLeakGuardTable.install(QStringLiteral("The tunnel could not keep traffic from leaking past it"), chains(plan));
}

void LeakGuard::release() { kLeakGuardTable.remove(QStringLiteral("The tunnel's leak guard could not be removed")); }

bool LeakGuard::isEngaged() { return kLeakGuardTable.exists(); }

} // namespace tunneld
