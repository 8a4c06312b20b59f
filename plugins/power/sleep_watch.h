#pragma once

namespace plugins {

class PowerPlugin;

// Arranges for the operating system's sleep and wake reports to reach `plugin` for as long as
// it lives; does nothing where the system has no one to report them.
void watchSystemSleep(PowerPlugin &plugin);

} // namespace plugins
