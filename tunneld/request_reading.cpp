/*
 * Turns the bytes a client sends into checked values for the tunnel controller. takeRequestLines()
 * cuts a connection's buffer into lines, and the other functions read fields of the JSON requests.
 * Malformed addresses and durations are refused with a TunnelError, while other missing or
 * mistyped fields fall back to defaults.
 */
#include "tunneld/request_reading.h"

#include "tunneld/json_key.h"
#include "tunneld/tunnel_error.h"
#include "tunneld/tunnel_protocol.h"

#include <QJsonArray>

namespace tunneld {

namespace p = protocol;

namespace {

// The addresses a start lets through the kill switch: plain IP addresses (no zone, no names),
// at most protocol::kMaxAllowedAddresses. Throws TunnelError naming no value.
QList<QHostAddress> allowedAddressesOf(const QJsonValue &value)
{
    // toArray() gives an empty array for anything that is not one, so the type is checked
    // separately. A missing field is accepted as an empty list; an explicit null is refused.
    const QJsonArray entries = value.toArray();
    if (!value.isUndefined() && (!value.isArray() || entries.size() > p::kMaxAllowedAddresses)) {
        throw TunnelError(QStringLiteral("The addresses to let through the kill switch are not a list of at most "
                                         "%1 IP addresses.")
                              .arg(p::kMaxAllowedAddresses));
    }
    QList<QHostAddress> addresses;
    for (const QJsonValue &entry : entries) {
        QHostAddress address;
        const QString text = entry.toString();
        // An entry that is not a string becomes empty text here, which setAddress() refuses.
        if (text.contains(QLatin1Char('%')) || !address.setAddress(text)) {
            throw TunnelError(QStringLiteral("An address to let through the kill switch is not an IP address."));
        }
        addresses.append(address);
    }
    return addresses;
}

} // namespace

// An unfinished line stays in `buffer` for the next read: "a\nb\nc" yields "a" and "b" and leaves
// "c".
RequestLines takeRequestLines(QByteArray &buffer)
{
    RequestLines taken;
    qsizetype end = 0;
    while ((end = buffer.indexOf('\n')) >= 0 && end < p::kMaxLineBytes) {
        taken.lines.append(buffer.left(end));
        buffer.remove(0, end + 1);
    }
    // Also true when the line feed has arrived but lies at or beyond the limit, because the loop
    // stops there and leaves that line in place.
    taken.overlong = buffer.size() >= p::kMaxLineBytes;
    return taken;
}

// A missing or mistyped text field becomes an empty string, and a kill switch value that is not a
// boolean counts as off.
StartRequest startRequestOf(const QJsonObject &request)
{
    return StartRequest{
        .wgQuickConfig = request.value(jsonKey(p::kWgQuickConfig)).toString(),
        .serverAddress = request.value(jsonKey(p::kServerAddress)).toString(),
        .killSwitch = request.value(jsonKey(p::kKillSwitch)).toBool(false),
        .allowedAddresses = allowedAddressesOf(request.value(jsonKey(p::kAllowedAddresses))),
    };
}

// 90 is accepted. 1.5 is refused because it converts to 1 and no longer compares equal, and the
// string "90" because it is not a JSON number.
int signInSecondsOf(const QJsonValue &value)
{
    const double seconds = value.toDouble(-1);
    // The range first: a number beyond int (1e300) must never reach the conversion, whose
    // result would be undefined.
    if (!value.isDouble() || seconds < 1 || seconds > p::kMaxSignInSeconds
        || seconds != static_cast<double>(static_cast<int>(seconds))) {
        throw TunnelError(QStringLiteral("A sign-in window needs \"seconds\": a whole number from 1 to %1.")
                              .arg(p::kMaxSignInSeconds));
    }
    return static_cast<int>(seconds);
}

} // namespace tunneld
