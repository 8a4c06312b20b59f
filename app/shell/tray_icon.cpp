/*
 * Translates typed tray calls into named operations on the engine channel, and channel events back
 * into Qt signals. Each operation packs its arguments into a QVariantMap under the names from the
 * tray channel header and goes through callTray. No failure is caught here: an error from the
 * channel reaches whoever awaits the task.
 */
#include "app/shell/tray_icon.h"

#include "engine/channel.h"
#include "engine/channels/tray_channel.h"

namespace shell {

namespace tray_names = engine::channels::tray;

namespace {

QString text(const char *name) { return QString::fromLatin1(name); }

// A plain function, not a coroutine: the operation name is turned into a QString before it
// returns, so the pointer need not outlive the call.
QCoro::Task<QVariant> callTray(QPointer<engine::Channel> channel, const char *operation, QVariantMap arguments = {})
{
    return engine::invokeChannel(std::move(channel), QStringLiteral("the tray facility"), text(operation),
                                 std::move(arguments));
}

QVariantMap singleArgument(const char *name, const QVariant &value)
{
    QVariantMap arguments;
    arguments.insert(text(name), value);
    return arguments;
}

QVariantMap menuArguments(const QList<TrayMenuEntry> &entries)
{
    QVariantList items;
    for (const TrayMenuEntry &entry : entries) {
        QVariantMap item;
        if (entry.separator) {
            // A separator sends only its flag; its key and label are ignored. The list open,
            // separator, quit thus becomes three maps, of which the middle one has a single field.
            item.insert(text(tray_names::argument::kSeparator), true);
        } else {
            item.insert(text(tray_names::argument::kKey), entry.key);
            item.insert(text(tray_names::argument::kLabel), entry.label);
        }
        items.append(item);
    }
    return singleArgument(tray_names::argument::kItems, items);
}

} // namespace

TrayIcon::TrayIcon(engine::Channel &channel, QObject *parent) : QObject(parent), m_channel(&channel)
{
    // Events with other names are dropped. A menu click whose payload lacks the key is emitted
    // with an empty string, so receivers must compare against the keys they know.
    connect(&channel, &engine::Channel::event, this, [this](const QString &name, const QVariantMap &payload) {
        if (name == QLatin1String(tray_names::event::kLeftMouseDown)) {
            emit leftMouseDown();
        } else if (name == QLatin1String(tray_names::event::kMenuItemClick)) {
            emit menuItemClicked(payload.value(text(tray_names::argument::kKey)).toString());
        }
    });
}

QCoro::Task<bool> TrayIcon::isAvailable()
{
    auto task = callTray(m_channel, tray_names::operation::kIsAvailable);
    // A reply that is empty or cannot be read as a boolean counts as false, while a failed call
    // throws instead.
    co_return (co_await std::move(task)).toBool();
}

QCoro::Task<> TrayIcon::setIcon(QString filePath)
{
    auto task =
        callTray(m_channel, tray_names::operation::kSetIcon, singleArgument(tray_names::argument::kPath, filePath));
    co_await std::move(task);
}

QCoro::Task<> TrayIcon::setToolTip(QString tooltip)
{
    auto task =
        callTray(m_channel, tray_names::operation::kSetToolTip, singleArgument(tray_names::argument::kText, tooltip));
    co_await std::move(task);
}

QCoro::Task<> TrayIcon::setContextMenu(QList<TrayMenuEntry> entries)
{
    auto task = callTray(m_channel, tray_names::operation::kSetContextMenu, menuArguments(entries));
    co_await std::move(task);
}

QCoro::Task<> TrayIcon::removeIcon()
{
    auto task = callTray(m_channel, tray_names::operation::kRemoveIcon);
    co_await std::move(task);
}

QCoro::Task<> TrayIcon::notify(QString title, QString message)
{
    QVariantMap arguments;
    arguments.insert(text(tray_names::argument::kTitle), title);
    arguments.insert(text(tray_names::argument::kMessage), message);
    auto task = callTray(m_channel, tray_names::operation::kNotify, std::move(arguments));
    co_await std::move(task);
}

} // namespace shell
