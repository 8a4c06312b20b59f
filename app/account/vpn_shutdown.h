#pragma once

#include <QCoroTask>

namespace shell {
class StateGraph;
}

namespace account {

// Takes the tunnel down before the session ends or the app is replaced: the VPN controller's
// disconnect when the graph holds one, otherwise the tunnel plug-in's "stop" directly (nothing
// has looked at the tunnel yet in this run, but one may be up from an earlier one).
[[nodiscard]] QCoro::Task<> disconnectVpn(shell::StateGraph &graph);

// Only the tunnel plug-in's "stop", whatever the controller believes.
[[nodiscard]] QCoro::Task<> stopTunnel(shell::StateGraph &graph);

} // namespace account
