/*
 * Turns the system's sleep and wake reports into events on the power channel, which accepts no
 * operations. Reports enter through prepareForSleep, from the given watchSleep or else the
 * system's own watch.
 */
#include "plugins/power/power_plugin.h"

#include "engine/channel_error.h"
#include "engine/channels/power_channel.h"
#include "plugins/power/sleep_watch.h"

namespace plugins {

PowerPlugin::PowerPlugin(engine::Channel &channel, QObject *parent) : QObject(parent), m_channel(&channel) {}

void PowerPlugin::prepareForSleep(bool sleeping)
{
    // The channel may be gone before the plug-in; the QPointer is then null and the report is
    // dropped.
    if (m_channel) {
        m_channel->pushEvent(sleeping ? engine::channels::power::kSuspendingEvent
                                      : engine::channels::power::kResumedEvent);
    }
}

PowerPlugin *registerPowerPlugin(engine::PluginRegistrar &registrar, PowerSources sources)
{
    engine::Channel *channel = registrar.channel(QLatin1String(engine::channels::kPower));
    channel->setHandler([](QString operation, QVariantMap) -> QCoro::Task<QVariant> {
        throw engine::ChannelError(QStringLiteral("the power facility has no operation \"%1\"").arg(operation));
        // Never reached, but a co_return is what makes this lambda a coroutine, so the error
        // travels in the task instead of being thrown at the caller.
        co_return {};
    });
    auto *plugin = new PowerPlugin(*channel, registrar.lifetime());
    if (sources.watchSleep) {
        sources.watchSleep(*plugin);
    } else {
        watchSystemSleep(*plugin);
    }
    return plugin;
}

} // namespace plugins
