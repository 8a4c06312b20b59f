#pragma once

namespace vpn {

// Why a connection that was up is being brought up again.
enum class ReconnectReason { deadTunnel, wokeFromSleep, networkChanged, helperRestarted };

} // namespace vpn
