#include "plugins/device_info/device_info_plugin.h"

#include "engine/channel_names.h"

namespace plugins {

void registerDeviceInfoPlugin(engine::PluginRegistrar &registrar)
{
    registrar.channel(QLatin1String(engine::channels::kDeviceInfo))
        ->setUnavailable(QStringLiteral("not built into this client yet"));
}

} // namespace plugins
