#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace backend {

// The request never got a complete answer: no connection, a refused connection, a failed name
// lookup, a connection dropped while the body was arriving. A call that runs out of its time
// limit fails with engine::TimeoutError instead.
class HttpTransportError : public std::runtime_error {
public:
    explicit HttpTransportError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// Header names keep the letter case the caller wrote; lookups ignore it.
using HttpHeaders = QMap<QString, QString>;

// The value of the header `name`, compared without letter case.
[[nodiscard]] std::optional<QString> headerValue(const HttpHeaders &headers, QStringView name);

// Removes every header called `name`, compared without letter case.
void removeHeader(HttpHeaders &headers, QStringView name);

using TimeLimit = std::optional<std::chrono::milliseconds>;

struct HttpRequest {
    QByteArray method; // "GET", "POST", "DELETE"
    QUrl url;
    HttpHeaders headers;
    std::optional<QByteArray> body; // nothing: the request carries no body
    // Covers the whole call, from sending until the body has been read; nothing: no limit.
    TimeLimit timeLimit;
    // Sent on a connection of its own, never on one kept from earlier requests. For a request
    // right after the network's routes changed: a kept connection, or one still being opened
    // for a request that gave up, leads nowhere, and the request would wait behind it.
    bool ownConnection = false;
};

[[nodiscard]] HttpRequest getRequest(QUrl url, HttpHeaders headers, TimeLimit limit = {});
// `body` is sent as the UTF-8 JSON text of the object; nothing sends no body.
[[nodiscard]] HttpRequest postRequest(QUrl url, HttpHeaders headers, std::optional<QJsonObject> body = {},
                                      TimeLimit limit = {});
[[nodiscard]] HttpRequest deleteRequest(QUrl url, HttpHeaders headers, TimeLimit limit = {});

// A response body read as text, or why it could not be.
struct BodyText {
    QString text;
    QString error; // empty when the body was decoded

    [[nodiscard]] bool ok() const { return error.isEmpty(); }
};

// Decodes `bytes` in the charset named by `contentType`. A JSON content type without a charset
// is UTF-8; any other content type without one is ISO-8859-1, as HTTP defines. Malformed bytes
// and charsets this client does not know are errors, never replacement characters.
[[nodiscard]] BodyText decodeBodyText(const QByteArray &bytes, const QString &contentType);

// Strict UTF-8: nothing when `bytes` is not valid UTF-8.
[[nodiscard]] std::optional<QString> decodeUtf8(const QByteArray &bytes);

// Where the bytes of a response body come from: the network while it is still arriving, or a
// buffer once someone read them. Reading gives the whole body; reading again gives it again.
class HttpBodySource {
public:
    HttpBodySource() = default;
    virtual ~HttpBodySource() = default;
    HttpBodySource(const HttpBodySource &) = delete;
    HttpBodySource &operator=(const HttpBodySource &) = delete;

    // Completes with every byte of the body; throws what the transfer failed with.
    [[nodiscard]] virtual QCoro::Task<QByteArray> readAll() = 0;
};

[[nodiscard]] std::shared_ptr<HttpBodySource> bufferedBody(QByteArray bytes);

// A response whose status and headers have arrived while its body may still be on its way.
struct StreamedHttpResponse {
    int statusCode = 0;
    QByteArray reasonPhrase;
    HttpHeaders headers; // names in lower case
    bool isRedirect = false;
    bool persistentConnection = true;
    HttpRequest request;
    std::optional<qint64> contentLength;
    std::shared_ptr<HttpBodySource> body;
};

// A response read completely.
struct HttpResponse {
    int statusCode = 0;
    QByteArray reasonPhrase;
    HttpHeaders headers; // names in lower case
    QByteArray body;

    // The header's value ("" when absent); `name` is compared without letter case.
    [[nodiscard]] QString header(QStringView name) const;

    // The body in the charset of the response's content type.
    [[nodiscard]] BodyText bodyText() const;

    // Reads the rest of `streamed`; throws what reading the body failed with.
    [[nodiscard]] static QCoro::Task<HttpResponse> fromStream(StreamedHttpResponse streamed);
};

} // namespace backend
