#pragma once

#include "engine/channel_names.h"

#include <QLatin1StringView>

// The connectivity channel (engine::channels::kConnectivity): "check" answers the connection
// kinds that are up now (a list of texts); the event "changed" carries {"kinds": list}
// whenever that list changes. The event "underlayChanged" (no payload) says that the network
// underneath changed: an interface that is not a tunnel came, went, or got another address or
// default route. The tunnel's own interface ("zembrel0", any interface of kind "vpn") never
// causes it, so bringing a tunnel up again cannot set off another round. It comes once a burst
// of changes has settled.
namespace engine::channels::connectivity {

inline constexpr QLatin1StringView kCheck{"check"};
inline constexpr QLatin1StringView kChangedEvent{"changed"};
inline constexpr QLatin1StringView kUnderlayChangedEvent{"underlayChanged"};

// The interface the tunnel helper brings the tunnel up on (its default name).
inline constexpr QLatin1StringView kOwnTunnelInterface{"zembrel0"};
inline constexpr QLatin1StringView kKindsKey{"kinds"};

// The connection kinds.
inline constexpr QLatin1StringView kWifi{"wifi"};
inline constexpr QLatin1StringView kEthernet{"ethernet"};
inline constexpr QLatin1StringView kMobile{"mobile"};
inline constexpr QLatin1StringView kVpn{"vpn"};
inline constexpr QLatin1StringView kBluetooth{"bluetooth"};
inline constexpr QLatin1StringView kSatellite{"satellite"};
inline constexpr QLatin1StringView kOther{"other"};
inline constexpr QLatin1StringView kNone{"none"};

} // namespace engine::channels::connectivity
