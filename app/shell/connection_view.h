#pragma once

#include "app/vpn/vpn_state.h"

#include <QString>

#include <optional>

namespace shell {

// What the desktop shell shows and decides by about the connection.
struct ConnectionView {
    vpn::VpnStatus status = vpn::VpnStatus::disconnected;
    bool isReconnecting = false;
    bool isBlocking = false;
    std::optional<QString> location;     // the selected location's name, when one is known
    std::optional<QString> errorMessage; // why the last connect, reconnect or disconnect failed

    // Connected, or bringing a lost connection back: the window and tray rules treat both as
    // connected, so a reconnect neither pops the window up nor removes the tray icon.
    [[nodiscard]] bool countsAsConnected() const
    {
        return status == vpn::VpnStatus::connected || (status == vpn::VpnStatus::connecting && isReconnecting);
    }

    friend bool operator==(const ConnectionView &, const ConnectionView &) = default;
};

[[nodiscard]] ConnectionView connectionViewOf(const vpn::VpnState &state, std::optional<QString> location);

// The connection's status as the command line shows it: "reconnecting" while a lost connection
// is brought back, otherwise the status's own name ("connected", "connecting", ...).
[[nodiscard]] QString connectionStatusName(const vpn::VpnState &state);

// The tray icon's tooltip for the connection; "Zembrel VPN" before its state is known.
[[nodiscard]] QString trayToolTipFor(const std::optional<ConnectionView> &view);

} // namespace shell
