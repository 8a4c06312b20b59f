#pragma once

#include <QObject>
#include <QString>

namespace vpn {

class VpnStatuses final {
    Q_GADGET
public:
    // What the connection is doing. Nothing depends on the numeric order.
    enum class Status { connected, connecting, disconnected, disconnecting, error };
    Q_ENUM(Status)
};
using VpnStatus = VpnStatuses::Status;

// The value's name, e.g. "connected".
[[nodiscard]] QString vpnStatusName(VpnStatus status);

// The text form, "VpnStatus." followed by the name.
[[nodiscard]] QString toText(VpnStatus status);

// The connection is active while it is connected or connecting.
[[nodiscard]] bool isActive(VpnStatus status);

} // namespace vpn
