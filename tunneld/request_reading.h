#pragma once

#include "tunneld/tunnel_controller.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>

namespace tunneld {

// The request lines one read of a connection completes.
struct RequestLines {
    QList<QByteArray> lines; // without their line feeds, in the order they came
    bool overlong = false;   // what is left reaches protocol::kMaxLineBytes without a line feed
};

// Takes every complete line shorter than protocol::kMaxLineBytes off the front of `buffer`.
[[nodiscard]] RequestLines takeRequestLines(QByteArray &buffer);

// The start a "start" request asks for. Throws TunnelError naming no value when its addresses
// for the kill switch are not a list of at most protocol::kMaxAllowedAddresses IP addresses.
[[nodiscard]] StartRequest startRequestOf(const QJsonObject &request);

// The "seconds" of a sign-in window: a whole number from 1 to protocol::kMaxSignInSeconds.
// Throws TunnelError.
[[nodiscard]] int signInSecondsOf(const QJsonValue &value);

} // namespace tunneld
