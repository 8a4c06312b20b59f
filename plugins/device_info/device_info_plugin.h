#pragma once

#include "engine/plugin_registry.h"

namespace plugins {

// Opens the "device_info" channel. Operation "deviceInfo" answers a map with "computerName",
// "productName", "buildNumber" (whole number), "osName", "osVersion" and "platform"
// (see DeviceFacts).
void registerDeviceInfoPlugin(engine::PluginRegistrar &registrar);

} // namespace plugins
