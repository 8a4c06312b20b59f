/*
 * Answers questions about the displays and the cursor position, and pushes an event when a display
 * is added or removed. Each request goes through handle, which asks Qt at that moment, so nothing
 * is cached. describe builds the same display map for answers and for the added event; a removal
 * carries only the name.
 */
#include "plugins/screen/screen_plugin.h"

#include "engine/channel_error.h"
#include "engine/channel_names.h"
#include "plugins/screen/screen_names.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace plugins {

namespace {

namespace names = screen;

QString text(const char *name) { return QString::fromLatin1(name); }

QVariantMap describe(const QScreen &screen)
{
    using namespace names::field;
    // The available area leaves out space the desktop reserves: a 1920x1080 display at 0,0 with a
    // 40-pixel bar at the top has height 1080, but visibleY 40 and visibleHeight 1040.
    const QRect geometry = screen.geometry();
    const QRect available = screen.availableGeometry();
    QVariantMap display;
    display.insert(text(kName), screen.name());
    display.insert(text(kX), geometry.x());
    display.insert(text(kY), geometry.y());
    display.insert(text(kWidth), geometry.width());
    display.insert(text(kHeight), geometry.height());
    display.insert(text(kVisibleX), available.x());
    display.insert(text(kVisibleY), available.y());
    display.insert(text(kVisibleWidth), available.width());
    display.insert(text(kVisibleHeight), available.height());
    display.insert(text(kScaleFactor), screen.devicePixelRatio());
    return display;
}

QVariant handle(const QString &operation)
{
    using namespace names::operation;
    // Without an application object there are no screens to ask, so this is checked on each call,
    // ahead of the screen and cursor functions.
    if (!qGuiApp) {
        throw engine::ChannelError(QStringLiteral("there is no display connection"));
    }
    if (operation == QLatin1String(kGetPrimaryDisplay)) {
        const QScreen *primary = QGuiApplication::primaryScreen();
        if (!primary) {
            throw engine::ChannelError(QStringLiteral("there is no display"));
        }
        return describe(*primary);
    }
    if (operation == QLatin1String(kGetAllDisplays)) {
        QVariantList displays;
        for (const QScreen *screen : QGuiApplication::screens()) {
            displays.append(describe(*screen));
        }
        return displays;
    }
    if (operation == QLatin1String(kGetCursorScreenPoint)) {
        const QPoint position = QCursor::pos();
        QVariantMap point;
        point.insert(text(names::field::kX), position.x());
        point.insert(text(names::field::kY), position.y());
        return point;
    }
    throw engine::ChannelError(QStringLiteral("the screen facility has no operation \"%1\"").arg(operation));
}

} // namespace

void registerScreenPlugin(engine::PluginRegistrar &registrar)
{
    engine::Channel *channel = registrar.channel(QLatin1String(engine::channels::kScreen));
    channel->setHandler([](QString operation, QVariantMap) -> QCoro::Task<QVariant> { co_return handle(operation); });
    // The handler is already set, so requests still get a proper error; only the events are left
    // out.
    if (!qGuiApp) {
        return;
    }
    // With the channel as context, Qt drops the connection when the channel is destroyed, so the
    // captured pointer is not used afterwards.
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, channel, [channel](QScreen *screen) {
        channel->pushEvent(text(names::event::kDisplayAdded), describe(*screen));
    });
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, channel, [channel](QScreen *screen) {
        QVariantMap payload;
        payload.insert(text(names::field::kName), screen->name());
        channel->pushEvent(text(names::event::kDisplayRemoved), payload);
    });
}

} // namespace plugins
