#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

namespace tunneld {

// A route of the main table that the kernel made for one of this machine's own addresses: the
// address's subnet, reached on the link itself without a gateway.
struct OnLinkRoute {
    QHostAddress network;
    int prefixLength = 0;
    QString device;
};

// Asks the kernel over netlink rather than running ip: the tunnel's start waits for the answer,
// and starting a tool costs several milliseconds. Empty when the kernel cannot be asked (or the
// family has no such routes).
[[nodiscard]] QList<OnLinkRoute> kernelOnLinkRoutes(bool ipv6);

} // namespace tunneld
