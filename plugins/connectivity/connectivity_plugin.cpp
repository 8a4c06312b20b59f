/*
 * Answers which connection kinds are up and pushes an event when that list changes. One interface
 * reading feeds both the list of kinds and the underlay monitor, at registration and on every
 * recheck. The starting state is recorded before watching begins, so the first recheck has
 * something to compare with.
 */
#include "plugins/connectivity/connectivity_plugin.h"

#include "engine/channel_error.h"
#include "engine/channel_names.h"
#include "engine/channels/connectivity_channel.h"
#include "plugins/connectivity/link_watcher.h"
#include "plugins/connectivity/underlay_monitor.h"

#include <memory>

namespace plugins {

namespace {

ConnectivitySources withDefaults(ConnectivitySources sources)
{
    if (!sources.interfaces) {
        sources.interfaces = connectivity::currentInterfaces;
    }
    if (!sources.watchChanges) {
        sources.watchChanges = [](QObject *lifetime, std::function<void()> recheck) {
            auto *watcher = new connectivity::LinkWatcher(lifetime);
            QObject::connect(watcher, &connectivity::LinkWatcher::changed, watcher, std::move(recheck));
        };
    }
    return sources;
}

// Takes its arguments by value so that the coroutine frame owns them. A throw in here is captured
// by the task and reaches whoever awaits it.
QCoro::Task<QVariant> answer(std::function<QStringList()> readKinds, QString operation)
{
    if (operation != engine::channels::connectivity::kCheck) {
        throw engine::ChannelError(QStringLiteral("connectivity has no operation \"%1\"").arg(operation));
    }
    co_return QVariant(readKinds());
}

} // namespace

void registerConnectivityPlugin(engine::PluginRegistrar &registrar, ConnectivitySources sources)
{
    sources = withDefaults(std::move(sources));
    engine::Channel *channel = registrar.channel(QLatin1String(engine::channels::kConnectivity));
    const std::function<QList<connectivity::InterfaceFacts>()> interfaces = sources.interfaces;
    std::function<QStringList()> readKinds = [interfaces] { return connectivity::connectionKinds(interfaces()); };
    channel->setHandler(
        [readKinds](QString operation, QVariantMap) { return answer(readKinds, std::move(operation)); });

    const QList<connectivity::InterfaceFacts> now = interfaces();
    auto lastKinds = std::make_shared<QStringList>(connectivity::connectionKinds(now));
    auto *underlay = new connectivity::UnderlayMonitor(*channel, sources.underlaySettle, now, channel);
    // The channel is the lifetime object: the default watcher becomes its child, as the underlay
    // monitor is, so the raw pointers captured here are not used after the channel is gone.
    sources.watchChanges(channel, [channel, interfaces, lastKinds, underlay] {
        const QList<connectivity::InterfaceFacts> reading = interfaces();
        // Runs before the comparison below, since an address or default route can change while the
        // kinds stay the same.
        underlay->observe(reading);
        // An event only when the list of kinds differs from the one reported before.
        QStringList kinds = connectivity::connectionKinds(reading);
        if (kinds == *lastKinds) {
            return;
        }
        *lastKinds = kinds;
        channel->pushEvent(engine::channels::connectivity::kChangedEvent,
                           {{engine::channels::connectivity::kKindsKey, QVariant(kinds)}});
    });
}

} // namespace plugins
