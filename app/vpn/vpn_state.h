#pragma once

#include "app/vpn/vpn_protocol.h"
#include "app/vpn/vpn_status.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

namespace vpn {

// What the tunnel is doing and what the user sees about it, published by VpnController.
// Immutable: every change publishes a new record. It never holds configuration text, so no
// key can reach its text form.
struct VpnState {
    VpnStatus status = VpnStatus::disconnected;
    bool isAutoConnectEnabled = false;    // "auto_connect" as read when the first state was built
    bool disconnectOnSleep = false;       // "disconnect_on_sleep" as read then; nothing acts on it
    std::optional<QString> currentIp;     // the public address shown; "Unknown" until one is known
    std::optional<QString> errorMessage;  // user-facing text of the last failure
    std::optional<QString> currentServer; // the domain of the machine in use or being connected to
    // The tunnel's counters as text ("1.2 MB"), read while connected; "0" otherwise.
    QString bytesIn = QStringLiteral("0");
    QString bytesOut = QStringLiteral("0");
    std::chrono::milliseconds connectedTime{0}; // since connectionStartTime while connected, else zero
    std::optional<QDateTime> connectionStartTime;
    VpnProtocol protocol = VpnProtocol::wireguard;
    bool isGettingConfig = false; // a configuration is being requested or prepared
    // The kill switch's block is in place and no tunnel is up: nothing leaves this device until
    // a tunnel comes up or the user lifts the block (disconnect, switch off).
    bool isBlocking = false;
    // A connection that was up is being brought up again (always with status connecting).
    bool isReconnecting = false;
    // The kill switch's block is lifted until then so the network's sign-in page can be reached.
    std::optional<QDateTime> signInOpenUntil;

    // Connected or connecting.
    [[nodiscard]] bool isActive() const { return vpn::isActive(status); }
    // Connected, or bringing a lost connection back: what the window and tray rules treat as
    // connected, so a reconnect neither pops the window up nor counts as the connection ending.
    [[nodiscard]] bool countsAsConnected() const
    {
        return status == VpnStatus::connected || (status == VpnStatus::connecting && isReconnecting);
    }

    // "VpnState(status: VpnStatus.connected, isAutoConnectEnabled: false, ...)", every field
    // in declaration order; absent values read "null", durations as H:MM:SS.ffffff.
    [[nodiscard]] QString toString() const;

    friend bool operator==(const VpnState &, const VpnState &) = default;
};

// The address text shown before any address is known.
inline constexpr auto kUnknownIp = "Unknown";

} // namespace vpn
