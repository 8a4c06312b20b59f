#pragma once

// The system-tray channel (engine::channels::kTray): its operations, events and argument names,
// shared by the plug-in and the application's facade.
namespace engine::channels::tray {

namespace operation {
inline constexpr const char *kIsAvailable = "isAvailable";       // bool: the desktop shows tray icons
inline constexpr const char *kSetIcon = "setIcon";               // path: shows the icon from that file
inline constexpr const char *kSetToolTip = "setToolTip";         // text
inline constexpr const char *kSetContextMenu = "setContextMenu"; // items
inline constexpr const char *kRemoveIcon = "removeIcon";
// title and message: a desktop notification (freedesktop notifications on the session bus on
// Linux, the icon's balloon on Windows); quietly nothing where the desktop has no way to show it.
inline constexpr const char *kNotify = "notify";
} // namespace operation

namespace event {
inline constexpr const char *kLeftMouseDown = "leftMouseDown";
inline constexpr const char *kRightMouseDown = "rightMouseDown";
inline constexpr const char *kMenuItemClick = "menuItemClick"; // key
} // namespace event

namespace argument {
inline constexpr const char *kPath = "path";
inline constexpr const char *kText = "text";
inline constexpr const char *kItems = "items"; // list of maps: key and label, or separator true
inline constexpr const char *kKey = "key";
inline constexpr const char *kLabel = "label";
inline constexpr const char *kSeparator = "separator";
inline constexpr const char *kTitle = "title";
inline constexpr const char *kMessage = "message";
} // namespace argument

} // namespace engine::channels::tray
