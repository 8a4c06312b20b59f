#pragma once

#include <QCoroTask>

namespace core {
class StateGraph;
}

namespace vpn {

// Whether the VPN controller knows of a tunnel that is up or coming up (false without one).
[[nodiscard]] bool isVpnActive(core::StateGraph &graph);

// Takes the tunnel down before the session ends: the VPN controller's disconnect when the graph
// holds one, otherwise the tunnel plug-in's "stop" (nothing looked at the tunnel in this run, but
// one may be up from an earlier one).
[[nodiscard]] QCoro::Task<> disconnectVpn(core::StateGraph &graph);

// Stops the tunnel whatever the controller believes and forgets the connection's bookkeeping:
// the VPN repository's disconnect when the graph holds one, otherwise the plug-in's "stop".
[[nodiscard]] QCoro::Task<> stopTunnel(core::StateGraph &graph);

} // namespace vpn
