/*
 * Reduces the VPN state to the view the shell works with, and words it as a status name for the
 * command line and a tooltip for the tray icon.
 */
#include "app/shell/connection_view.h"

namespace shell {

ConnectionView connectionViewOf(const vpn::VpnState &state, std::optional<QString> location)
{
    return ConnectionView{.status = state.status,
                          .isReconnecting = state.isReconnecting,
                          .isBlocking = state.isBlocking,
                          .location = std::move(location),
                          .errorMessage = state.errorMessage};
}

// The reconnecting flag wins over the status, whatever that is.
QString connectionStatusName(const vpn::VpnState &state)
{
    return state.isReconnecting ? QStringLiteral("reconnecting") : vpn::vpnStatusName(state.status);
}

QString trayToolTipFor(const std::optional<ConnectionView> &view)
{
    const QString product = QStringLiteral("Zembrel VPN");
    if (!view) {
        return product;
    }
    // Tested before the switch, since a reconnect has the status connecting and would otherwise
    // read as a first connect.
    if (view->isReconnecting && view->countsAsConnected()) {
        return product + QStringLiteral(" — reconnecting…");
    }
    switch (view->status) {
    case vpn::VpnStatus::connected:
        return view->location ? product + QStringLiteral(" — connected to ") + *view->location
                              : product + QStringLiteral(" — connected");
    case vpn::VpnStatus::connecting:
        return product + QStringLiteral(" — connecting…");
    // These share the text below, which depends on the block alone: an error with the block on
    // reads "blocked by the kill switch", without it "not connected".
    case vpn::VpnStatus::disconnecting:
    case vpn::VpnStatus::disconnected:
    case vpn::VpnStatus::error:
        break;
    }
    // Nothing leaves the device while the block holds: that is what the person needs to know.
    return view->isBlocking ? product + QStringLiteral(" — blocked by the kill switch")
                            : product + QStringLiteral(" — not connected");
}

} // namespace shell
