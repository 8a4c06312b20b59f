#pragma once

#include "engine/plugin_registry.h"

namespace plugins {
void registerTrayPlugin(engine::PluginRegistrar &registrar);
} // namespace plugins
