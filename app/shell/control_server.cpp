#include "app/shell/control_server.h"

#include "app/core/detached_task.h"
#include "app/core/log_sink.h"
#include "control/peer_identity.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

namespace shell {

namespace {
// A request line longer than this is no request of ours; the connection is dropped.
constexpr qint64 kLongestRequest = 64 * 1024;
} // namespace

ControlServer::ControlServer(Answer answer, QObject *parent)
    : QObject(parent), m_answer(std::move(answer)), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &ControlServer::accept);
}

bool ControlServer::listen(const QString &address, qintptr socketDescriptor)
{
    const bool listening = socketDescriptor >= 0 ? m_server->listen(socketDescriptor) : m_server->listen(address);
    if (!listening) {
        logSink(QStringLiteral("ControlServer: cannot listen at %1: %2").arg(address, m_server->errorString()));
    }
    return listening;
}

void ControlServer::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        if (!control::peerIsThisUser(socket->socketDescriptor())) {
            logSink(QStringLiteral("ControlServer: refused a connection from another user"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequests(socket); });
        readRequests(socket);
    }
}

void ControlServer::readRequests(QLocalSocket *socket)
{
    while (socket->canReadLine()) {
        const control::DecodedRequest decoded = control::decodeRequest(socket->readLine());
        if (!decoded.request) {
            socket->write(
                control::encodeReply({.id = decoded.id, .ok = false, .result = {}, .error = decoded.problem}));
            continue;
        }
        core::startDetached(
            answerRequest(QPointer<ControlServer>(this), QPointer<QLocalSocket>(socket), *decoded.request),
            QStringLiteral("ControlServer: answering ") + decoded.request->command);
    }
    if (socket->bytesAvailable() > kLongestRequest) {
        socket->abort();
    }
}

namespace {

// Built outside the coroutine: GCC 12 miscompiles some braced initialisers in them.
control::Reply failedReply(qint64 id, const std::exception &error)
{
    return {.id = id, .ok = false, .result = {}, .error = QString::fromUtf8(error.what())};
}

} // namespace

QCoro::Task<> ControlServer::answerRequest(QPointer<ControlServer> self, QPointer<QLocalSocket> socket,
                                           control::Request request)
{
    const qint64 id = request.id;
    const Answer answer = self->m_answer;
    // The reply lives inside the try block only: with a reply declared before it and assigned
    // inside, GCC 12's optimised code destroyed that reply with a broken string and crashed the
    // client after answering.
    QByteArray line;
    try {
        QCoro::Task<control::Reply> answering = answer(std::move(request));
        control::Reply reply = co_await std::move(answering);
        reply.id = id;
        line = control::encodeReply(reply);
    } catch (const std::exception &error) {
        line = control::encodeReply(failedReply(id, error));
    }
    if (!self || !socket) {
        co_return;
    }
    socket->write(line);
}

} // namespace shell
