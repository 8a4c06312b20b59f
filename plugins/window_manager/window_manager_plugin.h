#pragma once

#include "engine/plugin_registry.h"

namespace plugins {
// Window management for the main window (operation and event names in
// window_manager_names.h): geometry, resizability, maximise button, taskbar presence, close
// interception (reported as the event "close"), focus and restore events, show, hide, focus
// and quitting.
void registerWindowManagerPlugin(engine::PluginRegistrar &registrar);
} // namespace plugins
