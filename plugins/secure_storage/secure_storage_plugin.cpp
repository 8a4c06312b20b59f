#include "plugins/secure_storage/secure_storage_plugin.h"

#include "engine/channel_names.h"

namespace plugins {

void registerSecureStoragePlugin(engine::PluginRegistrar &registrar)
{
    registrar.channel(QLatin1String(engine::channels::kSecureStorage))
        ->setUnavailable(QStringLiteral("not built into this client yet"));
}

} // namespace plugins
