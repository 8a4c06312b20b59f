#pragma once

#include "engine/plugin_registry.h"

namespace plugins {
void registerScreenPlugin(engine::PluginRegistrar &registrar);
} // namespace plugins
