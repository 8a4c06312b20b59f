#include "tunneld/control_server.h"

#include "tunneld/client_connection.h"
#include "tunneld/peer_credentials.h"
#include "tunneld/tunnel_protocol.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>

#include <cstdio>

namespace tunneld {

ControlServer::ControlServer(TunnelController &tunnel, std::optional<gid_t> allowedGroup, QObject *parent)
    : QObject(parent), m_tunnel(tunnel), m_allowedGroup(allowedGroup)
{
    // Anyone may connect; the peer credentials decide, so a refused caller is told why.
    m_server.setSocketOptions(QLocalServer::WorldAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &ControlServer::accept);
}

bool ControlServer::listen(const QString &path, QString *error)
{
    QLocalServer::removeServer(path);
    if (!m_server.listen(path)) {
        *error = m_server.errorString();
        return false;
    }
    return true;
}

void ControlServer::accept()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        const std::optional<PeerCredentials> caller = peerCredentials(static_cast<int>(socket->socketDescriptor()));
        if (caller && mayDriveTunnel(*caller, m_allowedGroup)) {
            new ClientConnection(socket, m_tunnel, this);
            continue;
        }
        std::fprintf(stderr, "zembrel-tunneld: refused a caller (uid %d) outside the allowed group\n",
                     caller ? static_cast<int>(caller->uid) : -1);
        const QJsonObject refusal{
            {QLatin1String(protocol::kOk), false},
            {QLatin1String(protocol::kError),
             QStringLiteral("The tunnel helper refused this user: permission denied (only root and members of the "
                            "tunnel helper's group may start a VPN tunnel).")}};
        socket->write(QJsonDocument(refusal).toJson(QJsonDocument::Compact) + '\n');
        socket->flush();
        socket->disconnectFromServer();
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->state() == QLocalSocket::UnconnectedState) {
            socket->deleteLater();
        }
    }
}

} // namespace tunneld
