#include "app/account/loopback_listener.h"

#include "app/account/connection_owner.h"
#include "app/backend/backend_errors.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>
#include <QTcpSocket>

namespace account {

namespace {

QByteArray page(const char *heading)
{
    return QByteArray("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Zembrel VPN</title></head>"
                      "<body style=\"font-family: sans-serif; text-align: center; padding-top: 20vh;\">"
                      "<h2>")
           + heading + "</h2></body></html>\n";
}

void answerNotFound(const QHttpServerRequest &request, QTcpSocket *socket, QHttpServerResponder responder)
{
    Q_UNUSED(request)
    Q_UNUSED(socket)
    responder.write(QByteArray(), QByteArrayLiteral("text/plain"), QHttpServerResponder::StatusCode::NotFound);
}

QString normalisedPath(const QString &path) { return path.isEmpty() ? QStringLiteral("/") : path; }

} // namespace

LoopbackListener::LoopbackListener(QList<QTcpServer *> servers, QString redirectPath, QObject *parent)
    : QAbstractHttpServer(parent), m_redirectPath(normalisedPath(redirectPath))
{
    for (QTcpServer *server : servers) {
        server->setParent(this);
        bind(server);
        m_servers.append(server);
    }
}

LoopbackListener::~LoopbackListener() = default;

void LoopbackListener::close()
{
    m_handler = {};
    for (const QPointer<QTcpServer> &server : std::as_const(m_servers)) {
        if (server) {
            server->close();
            // The connections are the server's children; deleting it drops every one of them.
            server->deleteLater();
        }
    }
    deleteLater();
}

quint16 LoopbackListener::port() const
{
    return !m_servers.isEmpty() && m_servers.first() ? m_servers.first()->serverPort() : 0;
}

QByteArray LoopbackListener::pageFor(RedirectOutcome outcome)
{
    return outcome == RedirectOutcome::Completed
               ? page("Sign-in complete. You can close this tab and return to Zembrel VPN.")
               : page("Sign-in was cancelled. You can close this tab and try again.");
}

bool LoopbackListener::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // Every local user can reach a loopback port: a redirect from another user's program could
    // sign this user into that person's account with a code of their own.
    if (!peerRunsAsThisUser(*socket)) {
        answerNotFound(request, socket, makeResponder(request, socket));
        return true;
    }
    const bool redirect =
        request.method() == QHttpServerRequest::Method::Get && normalisedPath(request.url().path()) == m_redirectPath;
    const QUrlQuery query = request.query();
    if (!redirect || !m_handler.classify
        || (!query.hasQueryItem(QStringLiteral("code")) && !query.hasQueryItem(QStringLiteral("error")))) {
        answerNotFound(request, socket, makeResponder(request, socket));
        return true;
    }
    const RedirectHandler handler = m_handler;
    const RedirectOutcome outcome = handler.classify(query);
    {
        QHttpServerResponder responder = makeResponder(request, socket);
        responder.write(pageFor(outcome), QByteArrayLiteral("text/html; charset=utf-8"),
                        QHttpServerResponder::StatusCode::Ok);
    }
    // The page is on its way before the report may end the flow and drop the connection.
    socket->flush();
    if (handler.report) {
        handler.report(outcome, query);
    }
    return true;
}

void LoopbackListener::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    answerNotFound(request, socket, makeResponder(request, socket));
}

namespace {

// A machine without IPv6 has no "::1" to bind; any other refusal means someone holds the port there.
bool ipv6Missing(const QTcpServer &server)
{
    return server.serverError() == QAbstractSocket::UnsupportedSocketOperationError
           || server.serverError() == QAbstractSocket::SocketAddressNotAvailableError;
}

} // namespace

LoopbackListenerHandle bindLoopbackListener(QString redirectPath, quint16 port)
{
    const backend::ApiMessageError portInUse(
        QStringLiteral("Port 8000 is in use. Close the app using it and try again."));
    auto ipv6 = std::make_unique<QTcpServer>();
    auto ipv4 = std::make_unique<QTcpServer>();
    const bool onIpv6 = ipv6->listen(QHostAddress::LocalHostIPv6, port);
    // A browser may resolve "localhost" to either address: whoever held the other one would
    // receive the redirect.
    if (!onIpv6 && !ipv6Missing(*ipv6)) {
        throw portInUse;
    }
    if (!ipv4->listen(QHostAddress::LocalHost, port)) {
        throw portInUse;
    }
    QList<QTcpServer *> servers;
    if (onIpv6) {
        servers.append(ipv6.release());
    }
    servers.append(ipv4.release());
    return LoopbackListenerHandle(new LoopbackListener(servers, std::move(redirectPath)));
}

} // namespace account
