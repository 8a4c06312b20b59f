/*
 * Builds the one-line text form of a state record, with small helpers for absent values, flags and
 * durations.
 */
#include "app/vpn/vpn_state.h"

#include "app/vpn/connection_timestamp.h"

namespace vpn {

namespace {

// Only an absent text reads "null"; one that is present but empty prints as nothing.
QString optionalText(const std::optional<QString> &text) { return text.value_or(QStringLiteral("null")); }

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// H:MM:SS.ffffff, the usual text of a duration.
QString durationText(std::chrono::milliseconds duration)
{
    const qint64 total = duration.count();
    // The sign is split off first because / and % on a negative count would put a minus into
    // several fields.
    const qint64 magnitude = total < 0 ? -total : total;
    // For example 3,723,045 ms gives 1 hour, 2 minutes, 3 seconds and 45 ms, printed as
    // "1:02:03.045000"; the milliseconds are multiplied by 1000 to fill six digits. Hours are not
    // wrapped at 24.
    return QStringLiteral("%1%2:%3:%4.%5")
        .arg(total < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 3'600'000)
        .arg((magnitude / 60'000) % 60, 2, 10, QLatin1Char('0'))
        .arg((magnitude / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg((magnitude % 1000) * 1000, 6, 10, QLatin1Char('0'));
}

} // namespace

QString VpnState::toString() const
{
    // The fields are listed by hand, so a new one must be added here, while the defaulted
    // comparison picks it up by itself.
    return QStringLiteral("VpnState(status: ") + toText(status) + QStringLiteral(", isAutoConnectEnabled: ")
           + boolText(isAutoConnectEnabled) + QStringLiteral(", disconnectOnSleep: ") + boolText(disconnectOnSleep)
           + QStringLiteral(", currentIp: ") + optionalText(currentIp) + QStringLiteral(", errorMessage: ")
           + optionalText(errorMessage) + QStringLiteral(", currentServer: ") + optionalText(currentServer)
           + QStringLiteral(", bytesIn: ") + bytesIn + QStringLiteral(", bytesOut: ") + bytesOut
           + QStringLiteral(", connectedTime: ") + durationText(connectedTime)
           + QStringLiteral(", connectionStartTime: ")
           + (connectionStartTime ? timestampText(*connectionStartTime) : QStringLiteral("null"))
           + QStringLiteral(", protocol: ") + toText(protocol) + QStringLiteral(", isGettingConfig: ")
           + boolText(isGettingConfig) + QStringLiteral(", isBlocking: ") + boolText(isBlocking)
           + QStringLiteral(", isReconnecting: ") + boolText(isReconnecting) + QStringLiteral(", signInOpenUntil: ")
           + (signInOpenUntil ? timestampText(*signInOpenUntil) : QStringLiteral("null")) + QStringLiteral(")");
}

} // namespace vpn
