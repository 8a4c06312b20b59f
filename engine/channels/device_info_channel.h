#pragma once

#include "engine/channel_names.h"

#include <QLatin1StringView>

// The device information channel (engine::channels::kDeviceInfo): one operation answering a
// map of facts about this computer under the keys below.
namespace engine::channels::device_info {

inline constexpr QLatin1StringView kDeviceInfo{"deviceInfo"};

// Keys of the answer.
inline constexpr QLatin1StringView kComputerName{"computerName"};
inline constexpr QLatin1StringView kProductName{"productName"};
inline constexpr QLatin1StringView kBuildNumber{"buildNumber"};
inline constexpr QLatin1StringView kOsName{"osName"};
inline constexpr QLatin1StringView kOsVersion{"osVersion"};
inline constexpr QLatin1StringView kPlatform{"platform"};

} // namespace engine::channels::device_info
