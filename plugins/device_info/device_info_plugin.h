#pragma once

#include "engine/plugin_registry.h"

namespace plugins {
void registerDeviceInfoPlugin(engine::PluginRegistrar &registrar);
} // namespace plugins
