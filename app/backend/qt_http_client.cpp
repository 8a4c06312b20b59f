#include "app/backend/qt_http_client.h"

#include "app/backend/reply_body.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>

namespace backend {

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

QNetworkReply *start(const HttpRequest &request)
{
    QNetworkRequest networkRequest(request.url);
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it) {
        networkRequest.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    }
    QNetworkAccessManager &manager = sharedManager();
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
