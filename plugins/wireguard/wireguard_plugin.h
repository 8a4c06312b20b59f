#pragma once

#include "plugins/wireguard/wireguard_settings.h"

#include "engine/plugin_registry.h"

namespace plugins {

// Opens the tunnel channel (engine::channels::kWireGuard) with its four operations —
// "initialize", "start", "stop", "stage" — answered by the back-end that `settings` names.
// The back-end lives as long as the registry behind `registrar`.
void registerWireGuardPlugin(engine::PluginRegistrar &registrar, const WireGuardSettings &settings);

} // namespace plugins
