#pragma once

#include "engine/plugin_registry.h"

namespace plugins {

// Screen and display information (names in screen_names.h): the primary display, every
// display, the cursor position, and events when a display is added or removed.
void registerScreenPlugin(engine::PluginRegistrar &registrar);

} // namespace plugins
