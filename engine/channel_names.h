#pragma once

// The names under which the nine native plug-ins register and open their channels; the
// application module looks channels up by the same names. Order is registration order.
namespace engine::channels {
inline constexpr const char *kConnectivity = "connectivity";
inline constexpr const char *kSecureStorage = "secure_storage";
inline constexpr const char *kDeviceInfo = "device_info";
inline constexpr const char *kScreen = "screen";
inline constexpr const char *kTray = "tray";
inline constexpr const char *kUrlLauncher = "url_launcher";
inline constexpr const char *kWindowManager = "window_manager";
inline constexpr const char *kWireGuard = "wireguard";
inline constexpr const char *kPower = "power";
} // namespace engine::channels
