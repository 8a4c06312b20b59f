#pragma once

#include "app/vpn/vpn_status.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace shell {
class StateGraph;
}

namespace vpn {

// What the screens that start and stop connections need of the VPN connection: its status and
// the two procedures. Screens take it as a value so their rules run against a recording
// stand-in in tests and against the VPN controller in the program.
struct ConnectionControl {
    // None while the VPN state has no value yet.
    std::function<std::optional<VpnStatus>()> status;
    // Brings the tunnel up to machine `vpsId` at `serverAddress`, with the state's protocol.
    std::function<QCoro::Task<>(QString serverAddress, qint64 vpsId)> connect;
    std::function<QCoro::Task<>()> disconnect;
};

// The VPN connection of the running program.
[[nodiscard]] ConnectionControl connectionControlFor(shell::StateGraph &graph);

} // namespace vpn
