#pragma once

#include <QObject>
#include <QString>

namespace vpn {

class VpnProtocols final {
    Q_GADGET
public:
    // The tunnel protocol; WireGuard is the only one.
    enum class Protocol { wireguard };
    Q_ENUM(Protocol)
};
using VpnProtocol = VpnProtocols::Protocol;

// The value's name, "wireguard".
[[nodiscard]] QString vpnProtocolName(VpnProtocol protocol);

// The text form, "VpnProtocol." followed by the name.
[[nodiscard]] QString toText(VpnProtocol protocol);

} // namespace vpn
