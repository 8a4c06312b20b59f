/*
 * Answers one operation with the machine's facts as a map, read anew for each call; any other
 * operation ends in a ChannelError.
 */
#include "plugins/device_info/device_info_plugin.h"

#include "engine/channel_error.h"
#include "engine/channel_names.h"
#include "engine/channels/device_info_channel.h"
#include "plugins/device_info/device_facts.h"

namespace plugins {

namespace {

QCoro::Task<QVariant> handle(QString operation, QVariantMap)
{
    if (operation != engine::channels::device_info::kDeviceInfo) {
        throw engine::ChannelError(QStringLiteral("device information has no operation \"%1\"").arg(operation));
    }
    co_return readDeviceFacts().toVariantMap();
}

} // namespace

void registerDeviceInfoPlugin(engine::PluginRegistrar &registrar)
{
    // Two constants share this name: the one here is the channel, the one in the device_info
    // namespace the operation.
    registrar.channel(QLatin1String(engine::channels::kDeviceInfo))->setHandler(handle);
}

} // namespace plugins
