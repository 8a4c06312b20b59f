#pragma once

#include "tunneld/tunnel_plan.h"

#include <QHostAddress>
#include <QString>

#include <optional>

namespace tunneld {

// Where a probe through the tunnel goes, and the tunnel address it leaves from.
struct ProbeTarget {
    QHostAddress target;
    QHostAddress source;

    friend bool operator==(const ProbeTarget &, const ProbeTarget &) = default;
};

// The far side the probe asks for an answer: the configuration's first DNS server that lies
// inside the tunnel's allowed networks (the server's own resolver, which answers an echo). A
// configuration without one falls back to the first host of the tunnel's own network (its
// address with the last byte 1, or 2 when that is its own), the usual inside address of a
// WireGuard server, when the allowed networks hold it. Whoever that is, the echo is a data
// packet the peer must acknowledge: WireGuard answers a data packet with a keepalive within ten
// seconds when it has nothing else to send, so the received bytes grow even when nobody answers
// the echo. None when the tunnel has no address of the family needed or nothing fits.
[[nodiscard]] std::optional<ProbeTarget> chooseProbeTarget(const TunnelPlan &plan);

// Sends one ICMP echo request to `probe.target` from `probe.source` through `interfaceName`
// (a raw socket bound to the interface). Without CAP_NET_RAW it sends a UDP datagram from the
// tunnel address to the target's discard port instead, which the tunnel carries and the peer
// acknowledges the same way. Throws TunnelError when nothing could be sent. Never waits for the
// answer: it shows up in the tunnel's received bytes.
void sendProbe(const QString &interfaceName, const ProbeTarget &probe);

} // namespace tunneld
