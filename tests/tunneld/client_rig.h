#pragma once

#include "app/core/state_graph.h"
#include "app/vpn/vpn_controller.h"
#include "app/vpn/vpn_timings.h"

#include "devbackend/real_peer.h"
#include "engine/plugin_registry.h"

#include "support/backend_fixture.h"

#include <QCoroTask>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace plugins {
class PowerPlugin;
}

namespace shell {
class ReconnectTriggers;
}

namespace tunneltest {

// The client as the user runs it, minus the screens: the connect and disconnect procedures
// (VpnController) over the WireGuard plug-in's system back-end and zembrel-tunneld, with the
// local backend (in-process, on loopback) issuing every configuration for a real peer. Its
// catalogue has one location with one machine, or two when a second peer is given: the second
// machine, in the same location, leads to that peer. Make it inside the namespace it is to work
// in: the backend's thread stays where it was started.
class ClientRig final {
public:
    static constexpr qint64 kMachineId = 1;
    static constexpr auto kMachineDomain = "peer.vpn.test";
    static constexpr qint64 kSecondMachineId = 2;
    static constexpr auto kSecondMachineDomain = "peer2.vpn.test";

    ClientRig(QString helperSocketPath, const devbackend::RealPeer &peer, QUrl publicIpEchoUrl, vpn::VpnTimings timings,
              std::optional<devbackend::RealPeer> secondPeer = std::nullopt);
    ~ClientRig();
    ClientRig(const ClientRig &) = delete;
    ClientRig &operator=(const ClientRig &) = delete;

    // Loads the catalogue and the first VPN state, as start-up does for a signed-in user.
    void start();

    // The connect procedures with waits short enough for a test, long enough for a real
    // handshake on a loaded machine.
    [[nodiscard]] static vpn::VpnTimings labTimings();

    [[nodiscard]] vpn::VpnController &vpn();
    // The tunnel channel the client's procedures use.
    [[nodiscard]] engine::Channel &tunnelChannel();
    // The kill switch setting as the settings screen stores it.
    void setKillSwitch(bool on);
    // A configuration request on its own, as the connect procedure makes it.
    [[nodiscard]] QCoro::Task<QString> requestConfig();
    // From now on the client hears of sleep and of the network underneath as the desktop client
    // does: the power plug-in (told of sleep through power().prepareForSleep, where logind's
    // signal arrives) and the connectivity plug-in watching this namespace's links, whose
    // underlay must stay put for `underlaySettle`, both feeding the shell's reconnect triggers.
    void followPlatformEvents(std::chrono::milliseconds underlaySettle);
    [[nodiscard]] plugins::PowerPlugin &power();

private:
    QTemporaryDir m_profile;
    testsupport::BackendFixture m_backend;
    engine::PluginRegistry m_registry;
    core::StateGraph m_graph;
    plugins::PowerPlugin *m_power = nullptr;
    std::unique_ptr<shell::ReconnectTriggers> m_reconnectTriggers;
};

} // namespace tunneltest
