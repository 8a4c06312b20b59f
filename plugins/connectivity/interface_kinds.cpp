#include "plugins/connectivity/interface_kinds.h"

#include "plugins/connectivity/connectivity_names.h"

#include <array>

namespace plugins::connectivity {

namespace {

// Tunnel devices (WireGuard, OpenVPN's tun/tap, PPP links) carry a VPN, whatever type the
// system gives them.
bool looksLikeTunnel(const InterfaceFacts &facts)
{
    static const std::array<QLatin1String, 6> prefixes{QLatin1String("wg"),   QLatin1String("tun"),
                                                       QLatin1String("tap"),  QLatin1String("ppp"),
                                                       QLatin1String("utun"), QLatin1String("ipsec")};
    return std::any_of(prefixes.cbegin(), prefixes.cend(),
                       [&facts](QLatin1String prefix) { return facts.name.startsWith(prefix); });
}

const char *kindOf(const InterfaceFacts &facts)
{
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

QStringList connectionKinds(const QList<InterfaceFacts> &interfaces)
{
    static const std::array<const char *, 7> order{kWifi, kEthernet, kMobile, kVpn, kBluetooth, kSatellite, kOther};
    QStringList found;
    for (const InterfaceFacts &facts : interfaces) {
        if (facts.up && facts.running && !facts.loopback && facts.type != QNetworkInterface::Loopback) {
            found.append(QLatin1String(kindOf(facts)));
        }
    }
    QStringList kinds;
    for (const char *kind : order) {
        if (found.contains(QLatin1String(kind))) {
            kinds.append(QLatin1String(kind));
        }
    }
    if (kinds.isEmpty()) {
        kinds.append(QLatin1String(kNone));
    }
    return kinds;
}

QList<InterfaceFacts> currentInterfaces()
{
    QList<InterfaceFacts> interfaces;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        interfaces.append(InterfaceFacts{.name = interface.name(),
                                         .type = interface.type(),
                                         .up = flags.testFlag(QNetworkInterface::IsUp),
                                         .running = flags.testFlag(QNetworkInterface::IsRunning),
                                         .loopback = flags.testFlag(QNetworkInterface::IsLoopBack)});
    }
    return interfaces;
}

} // namespace plugins::connectivity
