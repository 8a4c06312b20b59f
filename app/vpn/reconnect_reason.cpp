/*
 * Maps a reconnect reason to fixed English wording through a single switch.
 */
#include "app/vpn/reconnect_reason.h"

namespace vpn {

QString reconnectReasonText(ReconnectReason reason)
{
    switch (reason) {
    case ReconnectReason::deadTunnel:
        return QStringLiteral("dead tunnel");
    case ReconnectReason::wokeFromSleep:
        return QStringLiteral("woke from sleep");
    case ReconnectReason::networkChanged:
        return QStringLiteral("network changed");
    case ReconnectReason::helperRestarted:
        return QStringLiteral("tunnel helper restarted");
    }
    // Every enumerator returns above, so only a value outside the enumeration gets here.
    return QStringLiteral("unknown");
}

} // namespace vpn
