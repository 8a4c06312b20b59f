#include "plugins/connectivity/connectivity_plugin.h"

#include "engine/channel_names.h"

namespace plugins {

void registerConnectivityPlugin(engine::PluginRegistrar &registrar)
{
    registrar.channel(QLatin1String(engine::channels::kConnectivity))
        ->setUnavailable(QStringLiteral("not built into this client yet"));
}

} // namespace plugins
