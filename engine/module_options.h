#pragma once

#include <array>

namespace engine {

// One command-line option the client understands, as its --help lists it.
struct OptionSpec {
    const char *name;      // without the leading dashes
    const char *valueName; // "" for a switch
    const char *description;
};

// The application module's own options. The runner lists them in --help and accepts them, and
// hands them on to the module's entry point, which reads them.
inline constexpr std::array<OptionSpec, 4> kModuleOptions{{
    {"config", "FILE", "A JSON file overriding build settings (backend_base_url, public_ip_echo_url, data_dir, ...)."},
    {"allow-insecure-config", "", "Let the --config file use plain http to any host."},
    {"log", "", "Write the client's diagnostic lines to standard error."},
    {"start-in-tray", "",
     "Keep the window hidden while auto-connect brings the connection up (as the login entry starts it)."},
}};

} // namespace engine
