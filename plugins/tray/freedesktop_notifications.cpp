#include "plugins/tray/freedesktop_notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QVariantMap>

#include <memory>

namespace plugins {

namespace {

// The product's icon as the desktop's icon theme installs it.
const QString kAppIcon = QStringLiteral("zembrelvpn");
const QString kAppName = QStringLiteral("Zembrel VPN");
// The daemon's own default display time.
constexpr int kDefaultTimeout = -1;

} // namespace

NotificationSender freedesktopNotificationSender(QDBusConnection bus)
{
    // Each notification replaces the one before, so a flapping connection leaves one bubble.
    auto lastId = std::make_shared<uint>(0);
    return [bus, lastId](const QString &title, const QString &message, QSystemTrayIcon *) {
        if (!bus.isConnected()) {
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
        call << kAppName << *lastId << kAppIcon << title << message << QStringList() << QVariantMap()
             << kDefaultTimeout;
        // The reply carries the notification's id; it arrives later, or never without a daemon.
        const QDBusPendingCall pending = bus.asyncCall(call);
        auto *watcher = new QDBusPendingCallWatcher(pending);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [lastId](QDBusPendingCallWatcher *finished) {
                             const QDBusMessage reply = finished->reply();
                             if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                                 *lastId = reply.arguments().constFirst().toUInt();
                             }
                             finished->deleteLater();
                         });
    };
}

NotificationSender platformNotificationSender()
{
    // Connected at the first notification, not before: most runs never show one.
    return
        [sender = NotificationSender()](const QString &title, const QString &message, QSystemTrayIcon *icon) mutable {
            if (!sender) {
                sender = freedesktopNotificationSender(QDBusConnection::sessionBus());
            }
            sender(title, message, icon);
        };
}

} // namespace plugins
