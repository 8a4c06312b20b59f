#pragma once

#include "app/vpn/vpn_status.h"

#include <QCoroTask>
#include <QDateTime>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace core {
class StateGraph;
}

namespace vpn {

// The part of the VPN state that the connection screens show and decide by.
struct ConnectionSnapshot {
    VpnStatus status = VpnStatus::disconnected;
    std::optional<QString> currentIp;
    std::optional<QString> currentServer; // the domain of the machine in use or being connected to
    std::chrono::milliseconds connectedTime{0};
    bool isGettingConfig = false;
    bool isBlocking = false;                  // the kill switch blocks with no tunnel up
    std::optional<QString> errorMessage;      // why the last connect failed
    bool isReconnecting = false;              // a connection that was up is being brought back
    std::optional<QDateTime> signInOpenUntil; // the block is lifted for a network's sign-in until then

    friend bool operator==(const ConnectionSnapshot &, const ConnectionSnapshot &) = default;
};

// What the screens that start and stop connections need of the VPN connection: its state, its
// changes and its procedures. Screens take it as a value so their rules run against a recording
// stand-in in tests and against the VPN controller in the program.
struct ScreenConnection {
    // None while the VPN state has no value yet.
    std::function<std::optional<ConnectionSnapshot>()> snapshot;
    // Calls `changed` after every change of the state while `context` lives.
    std::function<void(QObject *context, std::function<void()> changed)> listen;
    // Brings the tunnel up to machine `vpsId` at `serverAddress`, with the state's protocol.
    std::function<QCoro::Task<>(QString serverAddress, qint64 vpsId)> connect;
    // The user's end of protection: the kill switch's block is lifted too.
    std::function<QCoro::Task<>()> disconnect;
    // Takes the tunnel down to connect elsewhere at once: the kill switch's block stays.
    std::function<QCoro::Task<>()> disconnectForMove;
    // The home screen's status synchronisation: every second from now on, and once, delayed.
    std::function<QCoro::Task<>()> startStatusPolling;
    std::function<QCoro::Task<>()> syncStatusOnce;
    // Lifts the kill switch's block for a few minutes so the network's sign-in page can be reached.
    std::function<QCoro::Task<>()> openForSignIn;

    [[nodiscard]] std::optional<VpnStatus> status() const
    {
        const std::optional<ConnectionSnapshot> current = snapshot ? snapshot() : std::nullopt;
        return current ? std::optional<VpnStatus>(current->status) : std::nullopt;
    }
};

// The VPN connection of the running program.
[[nodiscard]] ScreenConnection screenConnectionFor(core::StateGraph &graph);

} // namespace vpn
