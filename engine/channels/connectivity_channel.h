#pragma once

#include "engine/channel_names.h"

#include <QLatin1StringView>

// The connectivity channel (engine::channels::kConnectivity): "check" answers the connection
// kinds that are up now (a list of texts); the event "changed" carries {"kinds": list}
// whenever that list changes.
namespace engine::channels::connectivity {

inline constexpr QLatin1StringView kCheck{"check"};
inline constexpr QLatin1StringView kChangedEvent{"changed"};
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
