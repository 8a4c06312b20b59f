// A configuration as the tunnel helper reads it from any local caller, and the text it hands to
// `wg setconf` for it (endpoints stand in for the name lookups, which this target never makes).
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"

#include "tunneld/tunnel_error.h"
#include "tunneld/tunnel_plan.h"

ZEMBREL_FUZZ_TARGET(tunnel_plan)
{
    tunneld::TunnelPlan plan;
    try {
        plan.config = tunneld::readTunnelConfig(fuzz::textOf(data, size));
    } catch (const tunneld::TunnelError &) {
        return;
    }
    fuzz::require(plan.config.peers.size() <= tunneld::kMaxPeers, "at most kMaxPeers peers");
    for (const plugins::wireguard::WgPeerSection &peer : std::as_const(plan.config.peers)) {
        plan.endpoints.append({QHostAddress::LocalHost, peer.endpoint.port});
    }
    const QByteArray setconf = tunneld::setconfText(plan);
    // Every value is one line of its own: a line feed inside one would add a setting.
    const qsizetype settings = setconf.count('\n');
    qsizetype expected = 3 + (plan.config.interfaceSection.listenPort ? 1 : 0);
    for (const plugins::wireguard::WgPeerSection &peer : std::as_const(plan.config.peers)) {
        expected += 5 + (peer.presharedKey.isEmpty() ? 0 : 1) + (peer.allowedIps.isEmpty() ? 0 : 1);
    }
    fuzz::require(settings == expected, "setconf text has one line per setting");
}
