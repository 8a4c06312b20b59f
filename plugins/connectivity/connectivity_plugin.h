#pragma once

#include "engine/plugin_registry.h"

namespace plugins {
void registerConnectivityPlugin(engine::PluginRegistrar &registrar);
} // namespace plugins
