/*
 * Serves the tray channel: its handler passes calls to one shared controller, which changes the
 * icon or its menu, while clicks and menu choices travel back as channel events. The icon is made
 * by the first operation that needs it, so a tooltip or menu may be set before an image; it is
 * shown once an image is set. Icon and menu have separate owners, so replacing or removing them
 * follows a fixed order.
 */
#include "plugins/tray/tray_plugin.h"

#include "engine/channel_error.h"
#include "engine/channel_names.h"
#include "engine/channels/tray_channel.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

#include <memory>

namespace plugins {

namespace {

namespace names = engine::channels::tray;

QString text(const char *name) { return QString::fromLatin1(name); }

// Owns the menu and tracks the icon, whose parent is the lifetime object. A QPointer turns null
// when its object is destroyed, so whichever of controller and parent goes first, the icon is
// deleted once.
class TrayController final {
public:
    TrayController(engine::Channel *channel, QObject *lifetime, NotificationSender notifications)
        : m_channel(channel), m_lifetime(lifetime), m_notifications(std::move(notifications))
    {
    }
    ~TrayController() { removeIcon(); }
    TrayController(const TrayController &) = delete;
    TrayController &operator=(const TrayController &) = delete;

    QVariant handle(const QString &operation, const QVariantMap &arguments)
    {
        using namespace names::operation;
        if (operation == QLatin1String(kIsAvailable)) {
            return unavailableReason().isEmpty();
        }
        // Stands before the availability check, so removal succeeds when the tray has gone or no
        // icon was ever made.
        if (operation == QLatin1String(kRemoveIcon)) {
            removeIcon();
            return {};
        }
        // Notifications have a way of their own on Linux; they need no tray.
        if (operation == QLatin1String(kNotify)) {
            m_notifications(arguments.value(text(names::argument::kTitle)).toString(),
                            arguments.value(text(names::argument::kMessage)).toString(), m_icon.data());
            return {};
        }
        // From here on a tray is required, and it is checked at each call because a desktop's tray
        // can come and go. Without one, an unknown operation gets this reason instead of the error
        // at the end.
        if (const QString reason = unavailableReason(); !reason.isEmpty()) {
            throw engine::ChannelError(reason);
        }
        if (operation == QLatin1String(kSetIcon)) {
            setIcon(arguments.value(text(names::argument::kPath)).toString());
            return {};
        }
        if (operation == QLatin1String(kSetToolTip)) {
            icon().setToolTip(arguments.value(text(names::argument::kText)).toString());
            return {};
        }
        if (operation == QLatin1String(kSetContextMenu)) {
            setContextMenu(arguments.value(text(names::argument::kItems)).toList());
            return {};
        }
        throw engine::ChannelError(QStringLiteral("the tray facility has no operation \"%1\"").arg(operation));
    }

private:
    static QString unavailableReason()
    {
        // QSystemTrayIcon draws its menu and, on some desktops, itself with widgets.
        if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
            return QStringLiteral("the system tray needs a widget application");
        }
        if (!QSystemTrayIcon::isSystemTrayAvailable()) {
            return QStringLiteral("this desktop has no system tray");
        }
        return {};
    }

    QSystemTrayIcon &icon()
    {
        // The pointer is null again after removeIcon(), so the next call builds a fresh icon
        // without image, tooltip or menu.
        if (!m_icon) {
            m_icon = new QSystemTrayIcon(m_lifetime);
            m_icon->setObjectName(QStringLiteral("zembrelTrayIcon"));
            // With the icon as context, the connection ends when the icon does. The channel is
            // captured as a QPointer because it may be gone by the time of a click.
            QObject::connect(m_icon, &QSystemTrayIcon::activated, m_icon,
                             [channel = m_channel](QSystemTrayIcon::ActivationReason reason) {
                                 if (!channel) {
                                     return;
                                 }
                                 // A left click arrives as Trigger and a right click as Context;
                                 // Qt does not report the press and the release apart.
                                 if (reason == QSystemTrayIcon::Trigger) {
                                     channel->pushEvent(text(names::event::kLeftMouseDown));
                                 } else if (reason == QSystemTrayIcon::Context) {
                                     channel->pushEvent(text(names::event::kRightMouseDown));
                                 }
                             });
        }
        return *m_icon;
    }

    void setIcon(const QString &path)
    {
        // Both checks on the file come before icon(), so a bad path creates no icon and leaves a
        // current one unchanged.
        if (!QFileInfo(path).isFile()) {
            throw engine::ChannelError(QStringLiteral("the tray icon file %1 does not exist").arg(path));
        }
        const QIcon image(path);
        // The QIcon constructor reports no error for a file it cannot decode; the lack of sizes
        // reveals it.
        if (image.availableSizes().isEmpty()) {
            throw engine::ChannelError(QStringLiteral("the tray icon file %1 is not a readable image").arg(path));
        }
        QSystemTrayIcon &trayIcon = icon();
        trayIcon.setIcon(image);
        trayIcon.show();
    }

    void setContextMenu(const QVariantList &items)
    {
        // Built aside from the menu in use: if an entry without a key throws halfway, the partial
        // menu is destroyed and the previous one stays.
        auto menu = std::make_unique<QMenu>();
        menu->setObjectName(QStringLiteral("zembrelTrayMenu"));
        for (const QVariant &item : items) {
            const QVariantMap entry = item.toMap();
            if (entry.value(text(names::argument::kSeparator)).toBool()) {
                menu->addSeparator();
                continue;
            }
            const QString key = entry.value(text(names::argument::kKey)).toString();
            if (key.isEmpty()) {
                throw engine::ChannelError(QStringLiteral("a tray menu entry has no key"));
            }
            QAction *action = menu->addAction(entry.value(text(names::argument::kLabel)).toString());
            action->setObjectName(key);
            // The key is copied into the handler and is all that identifies the choice, so two
            // entries with the same key send the same event.
            QObject::connect(action, &QAction::triggered, action, [channel = m_channel, key] {
                if (channel) {
                    QVariantMap payload;
                    payload.insert(text(names::argument::kKey), key);
                    channel->pushEvent(text(names::event::kMenuItemClick), payload);
                }
            });
        }
        // The icon must point to the new menu before the move destroys the old one; the other
        // order would leave it with a dangling pointer for a moment.
        icon().setContextMenu(menu.get());
        m_menu = std::move(menu);
    }

    void removeIcon()
    {
        if (m_icon) {
            m_icon->hide();
            m_icon->setContextMenu(nullptr);
            // Deleting also detaches the icon from its parent and clears m_icon, so a second
            // removal finds nothing to do.
            delete m_icon.data();
        }
        // Released after the icon, which no longer refers to it, and also when the lifetime object
        // has already deleted the icon.
        m_menu.reset();
    }

    QPointer<engine::Channel> m_channel;
    QPointer<QObject> m_lifetime;
    NotificationSender m_notifications;
    QPointer<QSystemTrayIcon> m_icon;
    // QSystemTrayIcon does not own its menu.
    std::unique_ptr<QMenu> m_menu;
};

} // namespace

void registerTrayPlugin(engine::PluginRegistrar &registrar, NotificationSender notifications)
{
    engine::Channel *channel = registrar.channel(QLatin1String(engine::channels::kTray));
    auto controller = std::make_shared<TrayController>(
        channel, registrar.lifetime(), notifications ? std::move(notifications) : platformNotificationSender());
    // The handler's shared pointer keeps the controller, and with it the menu, alive. An error
    // thrown by handle() is stored in the task and reaches whoever awaits it.
    channel->setHandler([controller](QString operation, QVariantMap arguments) -> QCoro::Task<QVariant> {
        co_return controller->handle(operation, arguments);
    });
}

} // namespace plugins
