#pragma once

#include <QString>

#include <functional>

class QSystemTrayIcon;

namespace plugins {

// Shows one desktop notification. `icon` is the tray icon while one exists (the Windows balloon
// comes from it), otherwise null. Never fails: a desktop that cannot show it shows nothing.
using NotificationSender = std::function<void(const QString &title, const QString &message, QSystemTrayIcon *icon)>;

// This platform's own: freedesktop notifications on the session bus on Linux, the tray icon's
// balloon on Windows.
[[nodiscard]] NotificationSender platformNotificationSender();

} // namespace plugins
