#pragma once

#include "engine/plugin_registry.h"

namespace plugins {
void registerUrlLauncherPlugin(engine::PluginRegistrar &registrar);
} // namespace plugins
