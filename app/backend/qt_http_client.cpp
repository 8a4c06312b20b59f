#include "app/backend/qt_http_client.h"

#include "app/backend/http_messages.h"
#include "engine/async.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>

namespace backend {

namespace {

// Qt reports an HTTP error status as a reply error too; those replies still carry an answer.
bool isStatusError(QNetworkReply::NetworkError error)
{
    const int code = static_cast<int>(error);
    const bool contentError = code >= QNetworkReply::ContentAccessDenied && code <= QNetworkReply::UnknownContentError;
    const bool serverError = code >= QNetworkReply::InternalServerError && code <= QNetworkReply::UnknownServerError;
    return contentError || serverError || error == QNetworkReply::ProtocolInvalidOperationError;
}

bool hasStatus(const QNetworkReply &reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

} // namespace

std::shared_ptr<ReplyBody> ReplyBody::adopt(QNetworkReply *reply, TimeLimit limit, QString what)
{
    std::shared_ptr<ReplyBody> body(new ReplyBody(reply, std::move(what)));
    if (limit) {
        std::weak_ptr<ReplyBody> weak = body;
        QTimer::singleShot(*limit, reply, [weak]() {
            const std::shared_ptr<ReplyBody> self = weak.lock();
            QNetworkReply *running = self ? self->m_reply.data() : nullptr;
            if (running != nullptr && !running->isFinished()) {
                self->m_timedOut = true;
                running->abort();
            }
        });
    }
    return body;
}

ReplyBody::ReplyBody(QNetworkReply *reply, QString what) : m_reply(reply), m_what(std::move(what)) {}

ReplyBody::~ReplyBody()
{
    if (QNetworkReply *reply = m_reply.data()) {
        // Dropping a response before its body arrived abandons the transfer.
        if (!reply->isFinished()) {
            reply->abort();
        }
        reply->deleteLater();
    }
}

QCoro::Task<> ReplyBody::waitForStart() { return waitForStartOf(shared_from_this()); }

QCoro::Task<> ReplyBody::waitForStartOf(std::shared_ptr<ReplyBody> self)
{
    self->throwIfAbandoned();
    QNetworkReply *reply = self->m_reply;
    if (reply->isFinished() || reply->bytesAvailable() > 0) {
        co_return;
    }
    // The first body bytes, or the end of a reply without any, mean the final answer's status
    // and headers have been read (redirects Qt follows never surface here).
    engine::SharedCompletion<> started;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [started]() mutable { started.complete(); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [started]() mutable { started.complete(); });
    co_await started.wait();
}

void ReplyBody::throwIfAbandoned() const
{
    if (!m_reply) {
        throw HttpTransportError(m_what + QStringLiteral(" was abandoned"));
    }
}

void ReplyBody::throwIfNoAnswer() const
{
    throwIfAbandoned();
    if (m_timedOut) {
        throw engine::TimeoutError(m_what + QStringLiteral(" timed out"));
    }
    if (!hasStatus(*m_reply)) {
        throw HttpTransportError(m_reply->errorString());
    }
}

void ReplyBody::throwIfFailed() const
{
    throwIfNoAnswer();
    const QNetworkReply::NetworkError error = m_reply->error();
    if (error != QNetworkReply::NoError && !isStatusError(error)) {
        throw HttpTransportError(m_reply->errorString());
    }
}

QCoro::Task<QByteArray> ReplyBody::readAll() { return readAllOf(shared_from_this()); }

QCoro::Task<QByteArray> ReplyBody::readAllOf(std::shared_ptr<ReplyBody> self)
{
    if (!self->m_bytes) {
        self->throwIfAbandoned();
        if (!self->m_reply->isFinished()) {
            co_await qCoro(self->m_reply.data(), &QNetworkReply::finished);
        }
    }
    // Another reader may have taken the bytes while this one waited.
    if (!self->m_bytes) {
        self->throwIfFailed();
        self->m_bytes = self->m_reply->readAll();
    }
    // A copy on purpose: QCoro moves from an lvalue handed to co_return, which would leave
    // nothing for the next reader.
    co_return QByteArray(*self->m_bytes);
}

namespace {

QNetworkAccessManager &sharedManager()
{
    // Owned by the application object, so it goes away with the event loop it belongs to.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    }
    return *manager;
}

QNetworkReply *startOn(QNetworkAccessManager &manager, const HttpRequest &request)
{
    QNetworkRequest networkRequest(request.url);
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it) {
        networkRequest.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    }
    const QByteArray body = request.body.value_or(QByteArray());
    if (request.method == "GET") {
        return manager.get(networkRequest);
    }
    if (request.method == "POST") {
        return manager.post(networkRequest, body);
    }
    if (request.method == "DELETE" && !request.body) {
        return manager.deleteResource(networkRequest);
    }
    return manager.sendCustomRequest(networkRequest, request.method, body);
}

QNetworkReply *start(const HttpRequest &request)
{
    if (!request.ownConnection) {
        return startOn(sharedManager(), request);
    }
    // A manager of its own has no connections to reuse. Qt keeps opening a connection after its
    // request was aborted and queues the next request to that host behind it, so a shared one
    // would hand this request a connection from before the routes changed.
    auto *manager = new QNetworkAccessManager(QCoreApplication::instance());
    QNetworkReply *reply = startOn(*manager, request);
    QObject::connect(reply, &QObject::destroyed, manager, &QObject::deleteLater);
    return reply;
}

HttpHeaders headersOf(const QNetworkReply &reply)
{
    HttpHeaders headers;
    for (const auto &[name, value] : reply.rawHeaderPairs()) {
        headers.insert(QString::fromLatin1(name).toLower(), QString::fromLatin1(value));
    }
    return headers;
}

QCoro::Task<StreamedHttpResponse> sendRequest(HttpRequest request)
{
    const QString what = QString::fromLatin1(request.method) + QLatin1Char(' ')
                         + request.url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    std::shared_ptr<ReplyBody> body = ReplyBody::adopt(start(request), request.timeLimit, what);
    co_await body->waitForStart();
    body->throwIfNoAnswer();

    const QNetworkReply &reply = body->reply();
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    StreamedHttpResponse response{
        .statusCode = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
        .reasonPhrase = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray(),
        .headers = headersOf(reply),
        .isRedirect = reply.attribute(QNetworkRequest::RedirectionTargetAttribute).isValid(),
        .persistentConnection = true,
        .request = std::move(request),
        .contentLength = length.isValid() ? std::optional<qint64>(length.toLongLong()) : std::nullopt,
        .body = body,
    };
    response.persistentConnection =
        !headerValue(response.headers, u"connection").value_or(QString()).contains(u"close", Qt::CaseInsensitive);
    co_return response;
}

} // namespace

QCoro::Task<StreamedHttpResponse> QtHttpClient::send(HttpRequest request) { return sendRequest(std::move(request)); }

} // namespace backend
