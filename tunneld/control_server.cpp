/*
 * Decides which connections are served. Each one arrives from the listener as a bare descriptor,
 * is checked for its user and then for room, and only then becomes a ClientConnection; a refused
 * one gets a single JSON line and is closed. The table of clients and their user ids feeds both
 * connection limits, and an entry leaves it when its client object is destroyed.
 */
#include "tunneld/control_server.h"

#include "tunneld/client_connection.h"
#include "tunneld/peer_credentials.h"
#include "tunneld/tunnel_protocol.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

namespace tunneld {

namespace {

// Read and write for root and the allowed group; nobody else reaches the socket at all.
constexpr mode_t kSocketMode = 0660;

QByteArray permissionRefusal()
{
    const QJsonObject refusal{
        {QLatin1String(protocol::kOk), false},
        {QLatin1String(protocol::kError),
         QStringLiteral("The tunnel helper refused this user: permission denied (only root and members of the "
                        "tunnel helper's group may start a VPN tunnel).")}};
    // Shaped like a failed answer and ended by a newline, so a client can read it as it reads
    // other lines. It has no id because no request has been read yet.
    return QJsonDocument(refusal).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

ControlServer::ControlServer(TunnelService &tunnel, std::optional<gid_t> allowedGroup, ControlLimits limits,
                             QObject *parent)
    : QObject(parent), m_tunnel(tunnel), m_allowedGroup(allowedGroup), m_limits(limits)
{
    connect(&m_listener, &ControlListener::accepted, this, &ControlServer::accept);
}

bool ControlServer::listen(const QString &path, QString *error)
{
    return m_listener.listen(path, kSocketMode, m_allowedGroup, error);
}

bool ControlServer::hasRoomFor(uid_t caller, int descriptor) const
{
    // Descriptors are handed out lowest first, so a high one means few are left.
    rlimit descriptors{};
    // With a limit of 1024 and a reserve of 16, descriptor 1007 passes (1023 is below 1024) and
    // 1008 is refused. If the limit is unlimited or cannot be read, this test is skipped.
    if (getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur != RLIM_INFINITY
        && static_cast<rlim_t>(descriptor) + static_cast<rlim_t>(m_limits.reservedDescriptors)
               >= descriptors.rlim_cur) {
        return false;
    }
    if (m_clients.size() >= m_limits.maxClients) {
        return false;
    }
    // Iterating the table gives its values, the user ids. With a limit of 4, a user with three
    // connections gets a fourth, but not a fifth.
    const auto sameUser = std::count(m_clients.cbegin(), m_clients.cend(), caller);
    return sameUser < m_limits.maxClientsPerUser;
}

void ControlServer::accept(int descriptor)
{
    const std::optional<PeerCredentials> caller = peerCredentials(descriptor);
    // A caller whose credentials cannot be read is refused like an outsider and logged as uid -1.
    if (!caller || !mayDriveTunnel(*caller, m_allowedGroup)) {
        std::fprintf(stderr, "zembrel-tunneld: refused a caller (uid %d) outside the allowed group\n",
                     caller ? static_cast<int>(caller->uid) : -1);
        refuseAndClose(descriptor, permissionRefusal());
        return;
    }
    // Comes after the permission check, so outsiders are told they lack permission, however full
    // the helper is.
    if (!hasRoomFor(caller->uid, descriptor)) {
        std::fprintf(stderr, "zembrel-tunneld: turned a caller (uid %d) away: too many connections\n",
                     static_cast<int>(caller->uid));
        refuseAndClose(descriptor, busyLine());
        return;
    }
    auto *socket = new QLocalSocket;
    if (!socket->setSocketDescriptor(descriptor, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
        delete socket;
        ::close(descriptor);
        return;
    }
    auto *client = new ClientConnection(socket, m_tunnel, caller->uid, m_limits.idleTimeout, this);
    m_clients.insert(client, caller->uid);
    // The pointer serves only as a key here, since the client is already being destroyed. Its
    // place is thus freed on deletion, slightly later than the disconnect.
    connect(client, &QObject::destroyed, this, [this, client] { m_clients.remove(client); });
}

} // namespace tunneld
