#pragma once

#include "engine/parse_result.h"
#include "plugins/secure_storage/secure_storage_settings.h"
#include "plugins/wireguard/wireguard_settings.h"

#include <QStringList>

namespace engine {
class PluginRegistry;
}

namespace runner {

struct PluginOptions {
    plugins::SecureStorageSettings secureStorage;
    plugins::WireGuardSettings wireGuard;
};

// The plug-ins' options from the command line (the tunnel back-end, the encrypted store's
// folder); a malformed option is an error, never a fallback.
[[nodiscard]] engine::ParseResult<PluginOptions> parsePluginOptions(const QStringList &arguments);

// Registers the nine plug-ins in their fixed order.
void registerPlugins(engine::PluginRegistry &registry, const PluginOptions &options);

} // namespace runner
