#pragma once

// The screen channel's operations, events and the fields of a display, shared by the plug-in
// and the application.
namespace plugins::screen {

namespace operation {
inline constexpr const char *kGetPrimaryDisplay = "getPrimaryDisplay";       // a display map
inline constexpr const char *kGetAllDisplays = "getAllDisplays";             // a list of display maps
inline constexpr const char *kGetCursorScreenPoint = "getCursorScreenPoint"; // x, y
} // namespace operation

namespace event {
inline constexpr const char *kDisplayAdded = "displayAdded";     // a display map
inline constexpr const char *kDisplayRemoved = "displayRemoved"; // name
} // namespace event

// Sizes and positions are in logical pixels; scaleFactor turns them into physical ones.
namespace field {
inline constexpr const char *kName = "name";
inline constexpr const char *kX = "x";
inline constexpr const char *kY = "y";
inline constexpr const char *kWidth = "width";
inline constexpr const char *kHeight = "height";
inline constexpr const char *kVisibleX = "visibleX";
inline constexpr const char *kVisibleY = "visibleY";
inline constexpr const char *kVisibleWidth = "visibleWidth";
inline constexpr const char *kVisibleHeight = "visibleHeight";
inline constexpr const char *kScaleFactor = "scaleFactor";
} // namespace field

} // namespace plugins::screen
