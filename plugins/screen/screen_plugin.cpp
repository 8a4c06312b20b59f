#include "plugins/screen/screen_plugin.h"

#include "engine/channel_names.h"

namespace plugins {

void registerScreenPlugin(engine::PluginRegistrar &registrar)
{
    registrar.channel(QLatin1String(engine::channels::kScreen))
        ->setUnavailable(QStringLiteral("not built into this client yet"));
}

} // namespace plugins
