#include "plugins/tray/tray_plugin.h"

#include "engine/channel_names.h"

namespace plugins {

void registerTrayPlugin(engine::PluginRegistrar &registrar)
{
    registrar.channel(QLatin1String(engine::channels::kTray))
        ->setUnavailable(QStringLiteral("not built into this client yet"));
}

} // namespace plugins
