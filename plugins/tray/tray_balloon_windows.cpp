#include "plugins/tray/notification_sender.h"

#include <QSystemTrayIcon>

namespace plugins {

NotificationSender platformNotificationSender()
{
    // Windows shows notifications of a tray application as the icon's balloon; without an icon
    // there is nothing to show it from.
    return [](const QString &title, const QString &message, QSystemTrayIcon *icon) {
        if (icon && icon->isVisible()) {
            icon->showMessage(title, message, QSystemTrayIcon::Information);
        }
    };
}

} // namespace plugins
