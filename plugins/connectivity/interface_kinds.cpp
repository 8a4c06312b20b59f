/*
 * Turns Qt's view of the network interfaces into plain facts and sorts those facts into connection
 * kinds. currentInterfaces does the reading; connectionKinds and isTunnel work only on the facts
 * handed to them. Both rest on kindOf, which lets tunnel signs outweigh the reported type.
 */
#include "plugins/connectivity/interface_kinds.h"

#include "engine/channels/connectivity_channel.h"
#include "plugins/connectivity/default_routes.h"

#include <array>

namespace plugins::connectivity {

using namespace engine::channels::connectivity;

namespace {

// Tunnel devices (WireGuard, OpenVPN's tun/tap, PPP links) carry a VPN, whatever type the
// system gives them: they are point-to-point, or at least named like one (a tap device is not
// point-to-point).
bool looksLikeTunnel(const InterfaceFacts &facts)
{
    if (facts.pointToPoint) {
        return true;
    }
    static const std::array<QLatin1String, 6> prefixes{QLatin1String("wg"),   QLatin1String("tun"),
                                                       QLatin1String("tap"),  QLatin1String("ppp"),
                                                       QLatin1String("utun"), QLatin1String("ipsec")};
    return std::any_of(prefixes.cbegin(), prefixes.cend(),
                       [&facts](QLatin1String prefix) { return facts.name.startsWith(prefix); });
}

QLatin1StringView kindOf(const InterfaceFacts &facts)
{
    // The tunnel test comes before the type: a "tap0" that reports Ethernet and is not
    // point-to-point matches the "tap" prefix and counts as VPN, not Ethernet.
    if (facts.type == QNetworkInterface::Ppp || looksLikeTunnel(facts)) {
        return kVpn;
    }
    switch (facts.type) {
    case QNetworkInterface::Wifi:
        return kWifi;
    case QNetworkInterface::Ethernet:
        return kEthernet;
    case QNetworkInterface::Ieee80216:
        return kMobile;
    default:
        return kOther;
    }
}

} // namespace

bool isTunnel(const InterfaceFacts &facts)
{
    // The own interface is matched by its exact name, so it counts as a tunnel even if its type
    // and flags would give another kind.
    return facts.name == QLatin1String(kOwnTunnelInterface) || kindOf(facts) == kVpn;
}

QStringList connectionKinds(const QList<InterfaceFacts> &interfaces)
{
    static const std::array<QLatin1StringView, 7> order{kWifi,      kEthernet,  kMobile, kVpn,
                                                        kBluetooth, kSatellite, kOther};
    QStringList found;
    for (const InterfaceFacts &facts : interfaces) {
        if (facts.up && facts.running && !facts.loopback && facts.type != QNetworkInterface::Loopback) {
            found.append(kindOf(facts));
        }
    }
    QStringList kinds;
    // Walking the fixed order instead of the findings sorts and removes duplicates at once:
    // Ethernet, Wi-Fi, Ethernet becomes Wi-Fi, Ethernet. Interfaces listed in another order
    // therefore give the same result.
    for (QLatin1StringView kind : order) {
        if (found.contains(kind)) {
            kinds.append(kind);
        }
    }
    if (kinds.isEmpty()) {
        kinds.append(kNone);
    }
    return kinds;
}

QList<InterfaceFacts> currentInterfaces()
{
    // Read once before the loop, so every interface is checked against the same routes; without
    // such tables the list is empty and defaultRoute is false throughout.
    const QStringList withDefaultRoute = currentDefaultRouteInterfaces();
    QList<InterfaceFacts> interfaces;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        QStringList addresses;
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            addresses.append(entry.ip().toString());
        }
        interfaces.append(InterfaceFacts{.name = interface.name(),
                                         .type = interface.type(),
                                         .up = flags.testFlag(QNetworkInterface::IsUp),
                                         .running = flags.testFlag(QNetworkInterface::IsRunning),
                                         .loopback = flags.testFlag(QNetworkInterface::IsLoopBack),
                                         .pointToPoint = flags.testFlag(QNetworkInterface::IsPointToPoint),
                                         .addresses = addresses,
                                         .defaultRoute = withDefaultRoute.contains(interface.name())});
    }
    return interfaces;
}

} // namespace plugins::connectivity
