#pragma once

#include <QDBusConnection>

namespace plugins {

class PowerPlugin;

// Connects logind's PrepareForSleep signal on `bus` (the system bus, or a test's own) to the
// plug-in's entry point. False when the bus is not connected: then nothing will ever arrive.
bool watchLogindSleep(const QDBusConnection &bus, PowerPlugin &plugin);

} // namespace plugins
