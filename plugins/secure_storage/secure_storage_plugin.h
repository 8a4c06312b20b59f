#pragma once

#include "engine/plugin_registry.h"
#include "plugins/secure_storage/secure_storage_settings.h"

namespace plugins {

// Opens the "secure_storage" channel over the per-user encrypted store.
//
// Operations (every one takes an optional "options" map; "useBackwardCompatibility" may be
// "false", the only mode this store has):
//   "read"    {"key"}            -> the value as text, or null when absent
//   "write"   {"key", "value"}   -> null
//   "delete"  {"key"}            -> null (also when absent)
//   "readAll" {}                 -> map of every key to its value
// A failure answers with a ChannelError whose text names the cause, never a value.
void registerSecureStoragePlugin(engine::PluginRegistrar &registrar, SecureStorageSettings settings = {});

} // namespace plugins
