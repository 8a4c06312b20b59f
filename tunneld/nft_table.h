#pragma once

#include "tunneld/tunnel_plan.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

namespace tunneld {

// IPv6 neighbour discovery, which the local network needs whatever a table blocks: without it
// no IPv6 neighbour, router or endpoint is reached.
inline constexpr auto kNeighbourDiscoveryRule =
    "        icmpv6 type { nd-router-solicit, nd-router-advert, nd-neighbor-solicit, nd-neighbor-advert, "
    "nd-redirect } accept\n";

// One nftables table of the helper's own (family inet), written as text for `nft -f -`. Every
// address is printed from its parsed form and the interface name is checked when the helper
// starts, so nothing from a caller reaches the text raw.
class NftTable final {
public:
    explicit NftTable(const char *name) : m_name(QLatin1String(name)) {}

    // The nft input that installs the table with `chains` as its body, replacing an earlier
    // one in the same transaction (adding and deleting it first).
    [[nodiscard]] QByteArray replacingText(const QString &chains) const;
    // Installs it (replacingText). Throws TunnelError starting with `what`.
    void install(const QString &what, const QString &chains) const;
    // Removes the table as a whole; succeeds when there is none. Throws TunnelError.
    void remove(const QString &what) const;
    [[nodiscard]] bool exists() const;

    // "ip" or "ip6".
    [[nodiscard]] static QString family(const QHostAddress &address);
    // The address without any zone, so the text is an address and nothing else.
    [[nodiscard]] static QString address(const QHostAddress &address);
    // One rule line of a chain.
    [[nodiscard]] static QString rule(const QString &body);
    // A quoted interface name.
    [[nodiscard]] static QString interface(const QString &name);
    // Rules that accept the tunnel's encrypted packets to its endpoints (`outbound`) or from them.
    [[nodiscard]] static QString endpointRules(const QList<ResolvedEndpoint> &endpoints, bool outbound);

private:
    [[nodiscard]] QString removingText() const;

    QString m_name;
};

} // namespace tunneld
