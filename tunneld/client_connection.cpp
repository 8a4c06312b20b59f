/*
 * Serves one client over newline-separated JSON: incoming bytes gather in a buffer, complete lines
 * are cut out of it, and each request is answered at once or handed to the shared TunnelService.
 * Work on the tunnel answers later through a completion, so the request's id is what ties an
 * answer to its request. Stage events go out unasked on the same socket. The object owns its
 * socket and deletes itself once that disconnects, which is also where an idle timeout leads.
 */
#include "tunneld/client_connection.h"

#include "tunneld/json_key.h"
#include "tunneld/request_reading.h"
#include "tunneld/tunnel_error.h"
#include "tunneld/tunnel_protocol.h"

#include <QJsonDocument>
#include <QPointer>

namespace tunneld {

namespace p = protocol;

namespace {

// A refusal before any request (no id) says nothing of the tunnel.
QJsonObject failure(const QJsonValue &id, const QString &error)
{
    QJsonObject reply{{jsonKey(p::kOk), false}, {jsonKey(p::kError), error}};
    // A request without an id also arrives here as undefined, so its refusal carries no id either.
    if (!id.isUndefined()) {
        reply.insert(jsonKey(p::kId), id);
    }
    return reply;
}

} // namespace

ClientConnection::ClientConnection(QLocalSocket *socket, TunnelService &tunnel, uid_t caller,
                                   std::chrono::milliseconds idleTimeout, QObject *parent)
    : QObject(parent), m_socket(socket), m_tunnel(tunnel), m_caller(caller)
{
    m_socket->setParent(this);
    m_idle.setSingleShot(true);
    m_idle.setInterval(idleTimeout);
    connect(&m_idle, &QTimer::timeout, this, &ClientConnection::idle);
    connect(m_socket, &QLocalSocket::readyRead, this, &ClientConnection::readRequests);
    connect(m_socket, &QLocalSocket::disconnected, this, &ClientConnection::closed);
    connect(&m_tunnel, &TunnelService::stageChanged, this, &ClientConnection::sendStage);
    // These two signals bring no stage, so the current one is read and sent again; what changed
    // travels in the fields withTunnelState() adds.
    connect(&m_tunnel, &TunnelService::blockingChanged, this, [this] { sendStage(m_tunnel.stage()); });
    connect(&m_tunnel, &TunnelService::signInWindowChanged, this, [this] { sendStage(m_tunnel.stage()); });
    // Tells a new client the current stage before it asks, so it need not wait for the next
    // change.
    sendStage(m_tunnel.stage());
    m_idle.start();
}

void ClientConnection::readRequests()
{
    // Any bytes restart the idle period, even an incomplete line.
    m_idle.start();
    m_buffer += m_socket->readAll();
    const RequestLines taken = takeRequestLines(m_buffer);
    for (const QByteArray &line : taken.lines) {
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (document.isObject()) {
            handle(document.object());
        } else {
            send(failure(QJsonValue::Undefined, QStringLiteral("The request was not a JSON object.")));
        }
    }
    // The lines taken before the overlong one have been answered by now. The error is sent before
    // disconnecting because disconnectFromServer() still writes out pending data; afterwards
    // nothing more could be sent.
    if (taken.overlong) {
        send(failure(
            QJsonValue::Undefined,
            QStringLiteral("A request was longer than %1 bytes; the connection is closed.").arg(p::kMaxLineBytes)));
        m_buffer.clear();
        m_socket->disconnectFromServer();
    }
}

void ClientConnection::handle(const QJsonObject &request)
{
    const QJsonValue id = request.value(jsonKey(p::kId));
    const QString operation = request.value(jsonKey(p::kOp)).toString();
    // Answered before the admits() check, so a client may watch the stage even while the tunnel
    // belongs to another user. The traffic fields are present only when there is a reading.
    if (operation == QLatin1String(p::kOpStage)) {
        QJsonObject reply = success(id);
        reply.insert(jsonKey(p::kStage), m_tunnel.stage());
        if (const std::optional<TunnelTraffic> &traffic = m_tunnel.traffic()) {
            reply.insert(jsonKey(p::kRxBytes), traffic->rxBytes);
            reply.insert(jsonKey(p::kTxBytes), traffic->txBytes);
            reply.insert(jsonKey(p::kLatestHandshake), traffic->latestHandshake);
        }
        send(reply);
        return;
    }
    // Keep this list in step with the branches below. The last branch takes whatever the others
    // did not, so an operation listed here without its own branch would set the kill switch.
    const bool actsOnTunnel = operation == QLatin1String(p::kOpStart) || operation == QLatin1String(p::kOpStop)
                              || operation == QLatin1String(p::kOpSetKillSwitch)
                              || operation == QLatin1String(p::kOpProbe)
                              || operation == QLatin1String(p::kOpOpenForSignIn);
    if (!actsOnTunnel) {
        send(refusal(id, QStringLiteral("The tunnel helper has no operation \"%1\".").arg(operation)));
        return;
    }
    if (!m_tunnel.admits(m_caller)) {
        send(refusal(id, anotherUsersTunnelMessage()));
        return;
    }
    if (operation == QLatin1String(p::kOpStart)) {
        StartRequest start;
        // The request is parsed before replyWhenDone() is called. That call raises the count of
        // awaited answers, and only its completion lowers it, so a throw in between would keep
        // this connection from ever timing out.
        try {
            start = startRequestOf(request);
        } catch (const TunnelError &error) {
            send(refusal(id, error.message()));
            return;
        }
        m_tunnel.start(std::move(start), this, m_caller, replyWhenDone(id));
    } else if (operation == QLatin1String(p::kOpStop)) {
        // A missing or non-boolean value reads as false, so a plain stop lifts the block.
        const StopMode mode =
            request.value(jsonKey(p::kKeepBlock)).toBool(false) ? StopMode::keepBlock : StopMode::liftBlock;
        m_tunnel.stop(mode, replyWhenDone(id));
    } else if (operation == QLatin1String(p::kOpProbe)) {
        m_tunnel.probe(replyWhenDone(id));
    } else if (operation == QLatin1String(p::kOpOpenForSignIn)) {
        int seconds = 0;
        try {
            seconds = signInSecondsOf(request.value(jsonKey(p::kSeconds)));
        } catch (const TunnelError &error) {
            send(refusal(id, error.message()));
            return;
        }
        m_tunnel.openForSignIn(seconds, replyWhenDone(id));
    } else {
        // Here too a missing or non-boolean value counts as false, which asks for the kill switch
        // to be off.
        m_tunnel.setKillSwitch(request.value(jsonKey(p::kKillSwitch)).toBool(false), replyWhenDone(id));
    }
}

// Call this only when handing the completion over, and have it run exactly once: two pending
// requests make the count 2, and each completion takes one off. The QPointer covers a client that
// is gone before the work ends.
TunnelCompletion ClientConnection::replyWhenDone(const QJsonValue &id)
{
    ++m_awaitingAnswers;
    return [self = QPointer<ClientConnection>(this), id](const std::optional<QString> &error) {
        if (!self) {
            return;
        }
        --self->m_awaitingAnswers;
        self->send(error ? self->refusal(id, *error) : self->success(id));
    };
}

QJsonObject ClientConnection::success(const QJsonValue &id) const
{
    return withTunnelState({{jsonKey(p::kId), id}, {jsonKey(p::kOk), true}});
}

QJsonObject ClientConnection::refusal(const QJsonValue &id, const QString &error) const
{
    return withTunnelState(failure(id, error));
}

QJsonObject ClientConnection::withTunnelState(QJsonObject message) const
{
    // Read when the message is built, so a delayed answer reports the state after the work, not at
    // the time of the request.
    message.insert(jsonKey(p::kBlocking), m_tunnel.isBlocking());
    message.insert(jsonKey(p::kSignInOpenUntil), m_tunnel.signInOpenUntil());
    return message;
}

void ClientConnection::send(const QJsonObject &message)
{
    if (m_socket->state() == QLocalSocket::ConnectedState) {
        // Compact JSON escapes line breaks inside strings, so the added newline is the only one
        // and marks the end of the message.
        m_socket->write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
        m_socket->flush();
    }
}

void ClientConnection::sendStage(const QString &stage)
{
    send(withTunnelState({{jsonKey(p::kEvent), jsonKey(p::kEventStage)}, {jsonKey(p::kStage), stage}}));
}

void ClientConnection::idle()
{
    // The timer is single-shot and must be started again here, or a client that later lets go of
    // the tunnel would never be timed out. It may then stay for up to one more full period.
    if (m_awaitingAnswers > 0 || m_tunnel.isHeldBy(this)) {
        m_idle.start();
        return;
    }
    m_socket->disconnectFromServer();
}

void ClientConnection::closed()
{
    // The service is told while this object still exists. Deletion waits for the event loop
    // because the call comes from a signal of the socket, which is a child of this object.
    m_tunnel.connectionClosed(this);
    deleteLater();
}

} // namespace tunneld
