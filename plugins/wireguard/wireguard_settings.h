#pragma once

#include "engine/parse_result.h"

#include <QString>
#include <QStringList>

#include <chrono>

namespace plugins {

// The tunnel back-ends the WireGuard plug-in can run. They are interchangeable and chosen by
// configuration; the plug-in never falls back from one to another.
enum class WireGuardBackend {
    // No tunnel can be brought up: every "start" fails and says so. The default.
    unavailable,
    // A stand-in for development, demos and tests: validates the configuration text and
    // reports stages with realistic timing, but carries no traffic.
    simulated,
    // The real tunnel on Linux, run by the privileged helper zembrel-tunneld. The default on
    // Linux, and elsewhere when the helper's socket exists.
    system,
};

// How the simulated tunnel behaves.
struct SimulatedTunnelSettings {
    std::chrono::milliseconds preparingDelay{300};     // "preparing" until "connecting"
    std::chrono::milliseconds connectingDelay{1200};   // "connecting" until "connected"
    std::chrono::milliseconds disconnectingDelay{400}; // "disconnecting" until "disconnected"
    // Refusal mode: every "start" fails as if the user had denied the tunnel
    // ("The user denied permission to create the tunnel").
    bool refusePermission = false;
    // Servers whose tunnel never comes up: "start" is accepted and the stage stays
    // "connecting", as with a peer that does not answer.
    QStringList unreachableServers;
    // How often a connected tunnel's counters grow and its handshake renews.
    std::chrono::milliseconds trafficInterval{1000};
    // Servers that go down while connected: a tunnel to one carries traffic for `dyingAfter`,
    // then goes silent (nothing received, the handshake no longer renews, only probes still
    // send) while its stage stays "connected", and from then on the server is unreachable
    // exactly as one in `unreachableServers`.
    QStringList dyingServers;
    std::chrono::milliseconds dyingAfter{20000};
};

struct WireGuardSettings {
    WireGuardBackend backend = WireGuardBackend::unavailable;
    SimulatedTunnelSettings simulated;
    QString helperSocketPath; // the system back-end's helper (default tunneld::protocol::kDefaultSocketPath)
};

// "unavailable", "simulated" or "system".
[[nodiscard]] QString wireGuardBackendName(WireGuardBackend backend);

// Reads a back-end name ("simulated", "unavailable", "system"; surrounding spaces and letter case do not
// matter). Any other text, the empty one included, is an error that lists the known names.
[[nodiscard]] engine::ParseResult<WireGuardBackend> parseWireGuardBackend(const QString &name);

// Reads the plug-in's options from a command line and ignores every other argument:
//   --tunnel=NAME                 the back-end (default: system on Linux or where the
//                                 helper's socket exists, otherwise unavailable)
//   --tunnel-socket=PATH          the helper's socket for the system back-end
//   --tunnel-delay-ms=N           every simulated stage delay, in milliseconds
//   --tunnel-refuse-permission    the simulated tunnel refuses every "start"
//   --tunnel-dying-servers=A,B    servers the simulated tunnel loses while connected
//   --tunnel-dying-after-ms=N     how long such a tunnel carries traffic first
// A malformed or unknown "--tunnel…" option, an unknown back-end name, or a simulated-only
// option with another back-end is an error, never a fallback.
[[nodiscard]] engine::ParseResult<WireGuardSettings> parseWireGuardArguments(const QStringList &arguments);

} // namespace plugins
