#pragma once

#include "engine/channel_names.h"

#include <QLatin1StringView>

// The URL launcher channel (engine::channels::kUrlLauncher), each operation with {"url": text}:
// "canLaunch" answers whether an external application may open the URL; "launch" opens it and
// answers whether the system accepted it.
namespace engine::channels::url_launcher {

inline constexpr QLatin1StringView kCanLaunch{"canLaunch"};
inline constexpr QLatin1StringView kLaunch{"launch"};
inline constexpr QLatin1StringView kUrlKey{"url"};

} // namespace engine::channels::url_launcher
