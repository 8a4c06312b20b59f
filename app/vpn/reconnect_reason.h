#pragma once

#include <QString>

namespace vpn {

// Why a connection that was up is being brought up again.
enum class ReconnectReason { deadTunnel, wokeFromSleep, networkChanged, helperRestarted };

// For the log: "dead tunnel", "woke from sleep", ...
[[nodiscard]] QString reconnectReasonText(ReconnectReason reason);

} // namespace vpn
