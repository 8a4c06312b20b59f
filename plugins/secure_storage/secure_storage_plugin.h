#pragma once

#include "engine/plugin_registry.h"

namespace plugins {
void registerSecureStoragePlugin(engine::PluginRegistrar &registrar);
} // namespace plugins
