#pragma once

#include <chrono>

namespace vpn {

using namespace std::chrono_literals;

// Every duration of the VPN connection. The defaults are the product's; tests run the real
// procedures with short ones.
struct VpnTimings {
    // Status synchronisation and the elapsed-time ticker.
    std::chrono::milliseconds statusPollInterval = 1s;
    std::chrono::milliseconds syncOnceDelay = 1s;
    std::chrono::milliseconds tickerInterval = 1s;
    std::chrono::milliseconds firstIpRefreshDelay = 300ms;

    // Connect.
    std::chrono::milliseconds connectTimeoutFailover = 120s;
    std::chrono::milliseconds connectTimeoutSingle = 60s;
    std::chrono::milliseconds tunnelStartLimit = 45s;
    std::chrono::milliseconds tunnelUpWait = 20s;
    std::chrono::milliseconds tunnelUpPoll = 500ms;
    std::chrono::milliseconds tunnelUpRecheck = 400ms;
    // Looking up the backend's addresses for the kill switch to let through.
    std::chrono::milliseconds backendLookupLimit = 2s;
    // A running tunnel is not taken over this soon after a failure, time-out or disconnect.
    std::chrono::milliseconds adoptionEmbargo = 15s;

    // Configuration request and failover.
    std::chrono::milliseconds configRequestLimit = 30s;
    std::chrono::milliseconds failoverBudget = 75s;

    // Fastest switching.
    std::chrono::milliseconds postConnectCheckDelay = 2s;
    std::chrono::milliseconds failedMachineAvoidance = 600s;
    std::chrono::milliseconds switchFetchPause = 2s;
    std::chrono::milliseconds switchAttemptPause = 1500ms;
    std::chrono::milliseconds oldTunnelDropPause = 500ms;

    // Public IP: the wait lets the new route settle before the address is asked for.
    std::chrono::milliseconds ipRefreshDelayConnected = 2s;
    std::chrono::milliseconds ipRefreshDelayOtherwise = 1s;
    std::chrono::milliseconds publicIpLimit = 10s;

    // Tunnel health while connected (read on every status poll).
    // Sending that draws no answer for this long means the far side is gone.
    std::chrono::milliseconds deadTunnelLimit = 15s;
    // Nothing received for this long: one probe through the tunnel.
    std::chrono::milliseconds probeInterval = 10s;
    // WireGuard renews a session's handshake every two minutes and rejects the session after
    // three (its reject-after-time); the margin covers a renewal that is a little late.
    std::chrono::milliseconds handshakeAgeLimit = 180s + 15s;

    // A reconnect tries the machine that was lost once more, waiting this long for its handshake.
    std::chrono::milliseconds lostMachineHandshakeWait = 3s;
    // A machine whose tunnel is found dead again this soon after a reconnect brought it back is
    // passed over by the next reconnect.
    std::chrono::milliseconds relapseWindow = 2min;

    // How long "Sign in to this network" lifts the kill switch's block.
    std::chrono::milliseconds signInWindow = 5min;
};

// Counts of the connection procedures.
inline constexpr int kFailoverConnectAttempts = 4;
inline constexpr int kMaxConfigRequestsPerFailover = 4;
inline constexpr int kSwitchFetchTries = 3;
inline constexpr int kSwitchAttempts = 3;
inline constexpr int kFallbackConnects = 2;

} // namespace vpn
