#pragma once

#include "engine/plugin_registry.h"

namespace plugins {
// Window management for the main window: geometry, resizability, maximise button, close
// interception (reported as the event "close"), show, hide, focus and quitting.
void registerWindowManagerPlugin(engine::PluginRegistrar &registrar);
} // namespace plugins
