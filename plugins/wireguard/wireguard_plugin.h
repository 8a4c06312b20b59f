#pragma once

#include "plugins/wireguard/wireguard_settings.h"

#include "engine/plugin_registry.h"

namespace plugins {

// Opens the tunnel channel (engine::channels::kWireGuard) with its operations — "initialize",
// "start", "stop", "stage", "setKillSwitch" for a kill switch turned on or off while a tunnel
// runs, "traffic" and "probe" to tell whether the tunnel carries anything, and "openForSignIn"
// for a network's sign-in page — answered by the back-end that `settings` names, the
// "blocking" event whenever the back-end learns that the kill switch's block came or went, and
// the "signInWindow" event when a sign-in window opens or closes.
// The back-end lives as long as the registry behind `registrar`.
void registerWireGuardPlugin(engine::PluginRegistrar &registrar, const WireGuardSettings &settings);

} // namespace plugins
