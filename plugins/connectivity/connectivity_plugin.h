#pragma once

#include "engine/plugin_registry.h"
#include "plugins/connectivity/interface_kinds.h"

#include <chrono>
#include <functional>

namespace plugins {

// Where the plug-in learns the machine's interfaces and when to look again; tests hand in
// their own. Without them it reads the operating system and follows its link changes.
struct ConnectivitySources {
    std::function<QList<connectivity::InterfaceFacts>()> interfaces;
    // Given a callback, arranges for it to run whenever the links may have changed.
    std::function<void(QObject *lifetime, std::function<void()> recheck)> watchChanges;
    // How long the underlay must stay put after a change before "underlayChanged" is pushed.
    std::chrono::milliseconds underlaySettle{2000};
};

void registerConnectivityPlugin(engine::PluginRegistrar &registrar, ConnectivitySources sources = {});

} // namespace plugins
