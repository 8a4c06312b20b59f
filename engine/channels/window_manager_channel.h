#pragma once

#include "engine/channel_names.h"

#include <QLatin1StringView>

// The window channel (engine::channels::kWindowManager): operations on the main window and the
// events the plug-in pushes about it.
namespace engine::channels::window_manager {

// Operations.
inline constexpr QLatin1StringView kEnsureInitialized{"ensureInitialized"};
inline constexpr QLatin1StringView kWaitUntilReadyToShow{"waitUntilReadyToShow"};
inline constexpr QLatin1StringView kSetResizable{"setResizable"};
inline constexpr QLatin1StringView kSetMaximizable{"setMaximizable"};
inline constexpr QLatin1StringView kSetPreventClose{"setPreventClose"};
inline constexpr QLatin1StringView kIsPreventClose{"isPreventClose"};
inline constexpr QLatin1StringView kShow{"show"};
inline constexpr QLatin1StringView kHide{"hide"};
inline constexpr QLatin1StringView kFocus{"focus"};
inline constexpr QLatin1StringView kMinimize{"minimize"};
inline constexpr QLatin1StringView kSetSkipTaskbar{"setSkipTaskbar"}; // out of the taskbar while "value" is true
inline constexpr QLatin1StringView kIsSkipTaskbar{"isSkipTaskbar"};
inline constexpr QLatin1StringView kIsVisible{"isVisible"};
inline constexpr QLatin1StringView kIsFocused{"isFocused"};
inline constexpr QLatin1StringView kDestroy{"destroy"};

// Arguments: "value" of the set... operations; the options of "waitUntilReadyToShow".
inline constexpr QLatin1StringView kValue{"value"};
inline constexpr QLatin1StringView kSize{"size"};
inline constexpr QLatin1StringView kCenter{"center"};
inline constexpr QLatin1StringView kMinimumSize{"minimumSize"};
inline constexpr QLatin1StringView kMaximumSize{"maximumSize"};
inline constexpr QLatin1StringView kTransparentBackground{"transparentBackground"};
inline constexpr QLatin1StringView kSkipTaskbar{"skipTaskbar"};
inline constexpr QLatin1StringView kTitle{"title"};

// Events.
inline constexpr QLatin1StringView kCloseEvent{"close"};
inline constexpr QLatin1StringView kFocusEvent{"focus"};
inline constexpr QLatin1StringView kRestoreEvent{"restore"};

} // namespace engine::channels::window_manager
