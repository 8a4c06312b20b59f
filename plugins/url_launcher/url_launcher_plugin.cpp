#include "plugins/url_launcher/url_launcher_plugin.h"

#include "engine/channel_names.h"

namespace plugins {

void registerUrlLauncherPlugin(engine::PluginRegistrar &registrar)
{
    registrar.channel(QLatin1String(engine::channels::kUrlLauncher))
        ->setUnavailable(QStringLiteral("not built into this client yet"));
}

} // namespace plugins
