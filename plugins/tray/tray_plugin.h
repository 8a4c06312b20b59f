#pragma once

#include "engine/plugin_registry.h"
#include "plugins/tray/notification_sender.h"

namespace plugins {

// The system-tray icon on QSystemTrayIcon (names in engine/channels/tray_channel.h): an icon from a file, its
// tooltip, a context menu of keyed entries, and the icon's clicks and menu choices as events.
// Where the desktop shows no tray icons, "isAvailable" answers false and the other operations
// fail saying so. "notify" shows a desktop notification through `notifications` (this
// platform's own when empty), tray or not.
void registerTrayPlugin(engine::PluginRegistrar &registrar, NotificationSender notifications = {});

} // namespace plugins
