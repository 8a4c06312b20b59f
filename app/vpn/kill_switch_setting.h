#pragma once

#include <QCoroTask>

namespace vpn {

// Whether the user turned the kill switch on ("kill_switch"; absent is off). For the connect
// procedure to hand to WireGuardTunnel::start, so that a back-end able to block traffic outside the tunnel does
// so from the start of the connect until the user disconnects. A store that cannot be read
// counts as off, and the failure is logged.
[[nodiscard]] QCoro::Task<bool> killSwitchEnabled();

} // namespace vpn
