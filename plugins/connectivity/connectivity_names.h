#pragma once

// What the connectivity channel offers: "check" answers the connection kinds that are up now
// (a list of texts); "changed" is pushed with {"kinds": list} whenever that list changes.
namespace plugins::connectivity {
inline constexpr const char *kCheck = "check";
inline constexpr const char *kChangedEvent = "changed";
inline constexpr const char *kKindsKey = "kinds";

inline constexpr const char *kWifi = "wifi";
inline constexpr const char *kEthernet = "ethernet";
inline constexpr const char *kMobile = "mobile";
inline constexpr const char *kVpn = "vpn";
inline constexpr const char *kBluetooth = "bluetooth";
inline constexpr const char *kSatellite = "satellite";
inline constexpr const char *kOther = "other";
inline constexpr const char *kNone = "none";
} // namespace plugins::connectivity
