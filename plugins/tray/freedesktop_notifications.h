#pragma once

#include "plugins/tray/notification_sender.h"

#include <QDBusConnection>

namespace plugins {

// Sends org.freedesktop.Notifications.Notify on `bus` without waiting for the answer: the
// notification daemon shows it, and without one (or without a bus) nothing happens.
[[nodiscard]] NotificationSender freedesktopNotificationSender(QDBusConnection bus);

} // namespace plugins
