#pragma once

#include <QByteArray>
#include <QStringList>

namespace plugins::connectivity {

// The interfaces a default route leaves through, read from the kernel's routing tables as
// /proc/net/route (IPv4) and /proc/net/ipv6_route (IPv6) print them; each name once.
[[nodiscard]] QStringList defaultRouteInterfaces(const QByteArray &ipv4Table, const QByteArray &ipv6Table);

// The same for this machine now; empty where the system has no such tables.
[[nodiscard]] QStringList currentDefaultRouteInterfaces();

} // namespace plugins::connectivity
