#pragma once

#include <QByteArrayView>
#include <QHostAddress>

#include <optional>

class QTcpSocket;

namespace account {

// One end of a TCP connection.
struct TcpEndpoint {
    QHostAddress address;
    quint16 port = 0;
};

// The user id that owns the socket bound to `local` and connected to `remote`, found in the
// kernel's socket table text (the format of /proc/net/tcp and /proc/net/tcp6, addresses as this
// machine prints them). An IPv4 address matches its IPv4-mapped IPv6 form.
[[nodiscard]] std::optional<uint> socketOwnerInTable(QByteArrayView table, const TcpEndpoint &local,
                                                     const TcpEndpoint &remote);

// Whether the program at the other end of `connection`, a loopback connection this process
// accepted, runs as this process's user. Anything that cannot be found out counts as "no".
[[nodiscard]] bool peerRunsAsThisUser(const QTcpSocket &connection);

} // namespace account
