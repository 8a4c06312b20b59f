#include "app/account/connection_owner.h"

#include <QFile>
#include <QTcpSocket>

#include <unistd.h>

namespace account {

bool peerRunsAsThisUser(const QTcpSocket &connection)
{
    // The peer's socket is bound to what this side sees as the remote end.
    const TcpEndpoint peer{connection.peerAddress(), connection.peerPort()};
    const TcpEndpoint self{connection.localAddress(), connection.localPort()};
    for (const char *tablePath : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile table(QString::fromLatin1(tablePath));
        if (!table.open(QIODevice::ReadOnly)) {
            continue;
        }
        if (const std::optional<uint> owner = socketOwnerInTable(table.readAll(), peer, self)) {
            return *owner == ::geteuid();
        }
    }
    return false;
}

} // namespace account
