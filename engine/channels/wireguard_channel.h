#pragma once

#include "engine/channel_names.h"

#include <QLatin1StringView>

// The tunnel channel (engine::channels::kWireGuard): what the WireGuard plug-in answers to and
// what the module's tunnel facade sends. Both sides spell every name through this header.
namespace engine::channels::wireguard {

// Operations.
inline constexpr QLatin1StringView kInitialize{"initialize"};
inline constexpr QLatin1StringView kStart{"start"};
inline constexpr QLatin1StringView kStop{"stop"};
inline constexpr QLatin1StringView kStage{"stage"};

// Arguments of "initialize".
inline constexpr QLatin1StringView kLocalizedDescription{"localizedDescription"};
inline constexpr QLatin1StringView kServiceName{"win32ServiceName"};

// Arguments of "start".
inline constexpr QLatin1StringView kServerAddress{"serverAddress"};
inline constexpr QLatin1StringView kWgQuickConfig{"wgQuickConfig"};
inline constexpr QLatin1StringView kProviderBundleIdentifier{"providerBundleIdentifier"};
// Block all traffic outside the tunnel while it is up (the kill switch); absent means off.
inline constexpr QLatin1StringView kKillSwitch{"killSwitch"};

} // namespace engine::channels::wireguard
