#pragma once

#include "plugins/wireguard/wireguard_settings.h"

#include <QStringList>

namespace engine {
class PluginRegistry;
}

namespace runner {

struct PluginOptions {
    plugins::WireGuardSettings wireGuard;
};

// Registers the eight plug-ins in their fixed order.
void registerPlugins(engine::PluginRegistry &registry, const PluginOptions &options);

} // namespace runner
