#pragma once

#include "connect_cycles.h"

#include "app/core/state_graph.h"
#include "app/vpn/vpn_controller.h"

#include "engine/plugin_registry.h"

#include "support/backend_fixture.h"

#include <QString>
#include <QTemporaryDir>

#include <chrono>

namespace cycletest {

// The client as the user runs it, minus the screens and the real tunnel: the connect and
// disconnect procedures (VpnController) over the WireGuard plug-in's simulated tunnel, with the
// local backend (in-process, on loopback) issuing every configuration. The catalogue has one
// location with one machine; every wait is short, so a cycle takes a fraction of a second.
// The profile folder and the backend are its own.
class SimulatedClient final {
public:
    SimulatedClient();
    ~SimulatedClient();
    SimulatedClient(const SimulatedClient &) = delete;
    SimulatedClient &operator=(const SimulatedClient &) = delete;

    // Loads the catalogue and the first VPN state and starts the status polling, as the home
    // screen does; throws when any of it fails. The global pool's idle threads end at once from
    // here on (endIdlePooledThreads).
    void start();

    [[nodiscard]] vpn::VpnController &vpn();
    // The machine to connect to.
    [[nodiscard]] static CycleTarget target();
    // About how long a connect nothing interrupts takes here: the span of the disconnect
    // moments that cut one short.
    [[nodiscard]] static std::chrono::milliseconds connectLength();
    // The simulated tunnel's own stage ("disconnected", "connected", ...).
    [[nodiscard]] QString tunnelStage();
    // The local backend keeps every request it receives; a long run empties that log now and
    // then, so that what grows is the client alone.
    void clearBackendLog();

private:
    QTemporaryDir m_profile;
    testsupport::BackendFixture m_backend;
    engine::PluginRegistry m_registry;
    core::StateGraph m_graph;
};

} // namespace cycletest
