#include "tunneld/client_connection.h"

#include "tunneld/tunnel_error.h"
#include "tunneld/tunnel_protocol.h"

#include <QJsonDocument>

namespace tunneld {

namespace p = protocol;

namespace {

QString key(const char *name) { return QLatin1String(name); }

QJsonObject failure(const QJsonValue &id, const QString &error)
{
    QJsonObject reply{{key(p::kOk), false}, {key(p::kError), error}};
    if (!id.isUndefined()) {
        reply.insert(key(p::kId), id);
    }
    return reply;
}

} // namespace

ClientConnection::ClientConnection(QLocalSocket *socket, TunnelController &tunnel, QObject *parent)
    : QObject(parent), m_socket(socket), m_tunnel(tunnel)
{
    m_socket->setParent(this);
    connect(m_socket, &QLocalSocket::readyRead, this, &ClientConnection::readRequests);
    connect(m_socket, &QLocalSocket::disconnected, this, &ClientConnection::closed);
    connect(&m_tunnel, &TunnelController::stageChanged, this, &ClientConnection::sendStage);
    sendStage(m_tunnel.stage());
}

void ClientConnection::readRequests()
{
    m_buffer += m_socket->readAll();
    qsizetype end = 0;
    while ((end = m_buffer.indexOf('\n')) >= 0 && end < p::kMaxLineBytes) {
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        const QJsonDocument document = QJsonDocument::fromJson(line);
        send(document.isObject()
                 ? answer(document.object())
                 : failure(QJsonValue::Undefined, QStringLiteral("The request was not a JSON object.")));
    }
    if (end >= p::kMaxLineBytes || m_buffer.size() >= p::kMaxLineBytes) {
        send(failure(
            QJsonValue::Undefined,
            QStringLiteral("A request was longer than %1 bytes; the connection is closed.").arg(p::kMaxLineBytes)));
        m_buffer.clear();
        m_socket->disconnectFromServer();
    }
}

QJsonObject ClientConnection::answer(const QJsonObject &request)
{
    const QJsonValue id = request.value(key(p::kId));
    const QString operation = request.value(key(p::kOp)).toString();
    QJsonObject reply{{key(p::kId), id}, {key(p::kOk), true}};
    try {
        if (operation == QLatin1String(p::kOpStart)) {
            StartRequest start{
                .wgQuickConfig = request.value(key(p::kWgQuickConfig)).toString(),
                .serverAddress = request.value(key(p::kServerAddress)).toString(),
                .killSwitch = request.value(key(p::kKillSwitch)).toBool(false),
            };
            m_tunnel.start(start, this);
        } else if (operation == QLatin1String(p::kOpStop)) {
            m_tunnel.stop();
        } else if (operation == QLatin1String(p::kOpStage)) {
            reply.insert(key(p::kStage), m_tunnel.stage());
        } else {
            return failure(id, QStringLiteral("The tunnel helper has no operation \"%1\".").arg(operation));
        }
    } catch (const TunnelError &error) {
        return failure(id, error.message());
    }
    return reply;
}

void ClientConnection::send(const QJsonObject &message)
{
    if (m_socket->state() == QLocalSocket::ConnectedState) {
        m_socket->write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
        m_socket->flush();
    }
}

void ClientConnection::sendStage(const QString &stage)
{
    send({{key(p::kEvent), key(p::kEventStage)}, {key(p::kStage), stage}});
}

void ClientConnection::closed()
{
    m_tunnel.ownerLeft(this);
    deleteLater();
}

} // namespace tunneld
