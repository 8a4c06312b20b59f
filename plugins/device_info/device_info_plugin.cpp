#include "plugins/device_info/device_info_plugin.h"

#include "engine/channel_error.h"
#include "engine/channel_names.h"
#include "plugins/device_info/device_facts.h"

namespace plugins {

namespace {

QCoro::Task<QVariant> handle(QString operation, QVariantMap)
{
    if (operation != QLatin1String("deviceInfo")) {
        throw engine::ChannelError(QStringLiteral("device information has no operation \"%1\"").arg(operation));
    }
    try {
        co_return readDeviceFacts().toVariantMap();
    } catch (const std::exception &error) {
        throw engine::ChannelError(QString::fromUtf8(error.what()));
    }
}

} // namespace

void registerDeviceInfoPlugin(engine::PluginRegistrar &registrar)
{
    registrar.channel(QLatin1String(engine::channels::kDeviceInfo))->setHandler(handle);
}

} // namespace plugins
