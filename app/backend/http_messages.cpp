/*
 * Builds requests and turns responses into text. HttpResponse::fromStream waits for a body source
 * to deliver its bytes, then bodyText picks a charset from the content-type header and hands both
 * to the strict decoder. Transfer failures travel as exceptions out of readAll, while decoding
 * failures come back in BodyText::error, so callers have to check ok() before using the text.
 */
#include "app/backend/http_messages.h"

#include <QJsonDocument>
#include <QList>
#include <QStringDecoder>
#include <QStringView>

namespace backend {

std::optional<QString> headerValue(const HttpHeaders &headers, QStringView name)
{
    // QMap's own lookup is case-sensitive, hence the scan. Spellings such as "Accept" and "accept"
    // can both be present, and the first in key order, here "Accept", wins.
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
            return it.value();
        }
    }
    return std::nullopt;
}

void removeHeader(HttpHeaders &headers, QStringView name)
{
    headers.removeIf([name](const auto &header) { return header.key().compare(name, Qt::CaseInsensitive) == 0; });
}

namespace {

HttpRequest requestOf(QByteArray method, QUrl url, HttpHeaders headers, std::optional<QByteArray> body,
                      TimeLimit limit)
{
    return HttpRequest{.method = std::move(method),
                       .url = std::move(url),
                       .headers = std::move(headers),
                       .body = std::move(body),
                       .timeLimit = limit,
                       .ownConnection = false};
}

} // namespace

HttpRequest getRequest(QUrl url, HttpHeaders headers, TimeLimit limit)
{
    return requestOf("GET", std::move(url), std::move(headers), std::nullopt, limit);
}

HttpRequest postRequest(QUrl url, HttpHeaders headers, std::optional<QJsonObject> body, TimeLimit limit)
{
    std::optional<QByteArray> bytes;
    // An empty object still sends "{}"; only an absent one leaves the request without a body.
    if (body) {
        bytes = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    return requestOf("POST", std::move(url), std::move(headers), std::move(bytes), limit);
}

HttpRequest deleteRequest(QUrl url, HttpHeaders headers, TimeLimit limit)
{
    return requestOf("DELETE", std::move(url), std::move(headers), std::nullopt, limit);
}

QString HttpResponse::header(QStringView name) const { return headerValue(headers, name).value_or(QString()); }

BodyText HttpResponse::bodyText() const { return decodeBodyText(body, header(u"content-type")); }

QCoro::Task<HttpResponse> HttpResponse::fromStream(StreamedHttpResponse streamed)
{
    // The response was taken by value, so the coroutine frame keeps the body source alive while
    // this waits. The source must not be null.
    QByteArray bytes = co_await streamed.body->readAll();
    co_return HttpResponse{
        .statusCode = streamed.statusCode,
        .reasonPhrase = std::move(streamed.reasonPhrase),
        .headers = std::move(streamed.headers),
        .body = std::move(bytes),
    };
}

namespace {

struct MediaType {
    QString essence; // "type/subtype", lower case
    QString charset; // lower case, "" when absent
};

// The content type 'Text/HTML; Charset="UTF-8"' yields essence "text/html" and charset "utf-8".
// When charset appears twice, the last one wins.
MediaType parseMediaType(const QString &contentType)
{
    const QList<QStringView> parts = QStringView(contentType).split(u';');
    MediaType media{.essence = parts.value(0).trimmed().toString().toLower(), .charset = {}};
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QStringView parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf(u'=');
        if (equals < 0 || parameter.left(equals).trimmed().compare(u"charset", Qt::CaseInsensitive) != 0) {
            continue;
        }
        QStringView value = parameter.mid(equals + 1).trimmed();
        // The length check keeps a lone quote from counting as both the opening and the closing
        // one.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"')) {
            value = value.mid(1, value.size() - 2);
        }
        media.charset = value.toString().toLower();
    }
    return media;
}

bool isJson(const QString &essence) { return essence == u"application/json" || essence.endsWith(u"+json"); }

std::optional<QString> decodeStrict(const QByteArray &bytes, QStringConverter::Encoding encoding)
{
    QStringDecoder decoder(encoding);
    // decode() converts lazily, when its result becomes a QString, so hasError() can only be asked
    // after this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

} // namespace

std::optional<QString> decodeUtf8(const QByteArray &bytes) { return decodeStrict(bytes, QStringConverter::Utf8); }

BodyText decodeBodyText(const QByteArray &bytes, const QString &contentType)
{
    const MediaType media = parseMediaType(contentType);
    QString charset = media.charset;
    // A charset parameter with an empty value lands here too, just like a missing one.
    if (charset.isEmpty()) {
        charset = isJson(media.essence) ? QStringLiteral("utf-8") : QStringLiteral("iso-8859-1");
    }
    if (charset == u"us-ascii" || charset == u"ascii") {
        for (const char byte : bytes) {
            // char may be signed, and 0x80 would then compare as -128 and slip through without the
            // cast.
            if (static_cast<unsigned char>(byte) > 0x7F) {
                return {.text = {}, .error = QStringLiteral("the body is not valid US-ASCII")};
            }
        }
        return {.text = QString::fromLatin1(bytes), .error = {}};
    }
    const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForName(charset.toLatin1());
    // System means the machine's locale, so the same answer could decode differently from one
    // computer to the next; it is refused like an unknown name.
    if (!encoding || *encoding == QStringConverter::System) {
        return {.text = {}, .error = QStringLiteral("unsupported charset \"%1\"").arg(charset)};
    }
    std::optional<QString> text = decodeStrict(bytes, *encoding);
    if (!text) {
        return {.text = {}, .error = QStringLiteral("the body is not valid %1").arg(charset)};
    }
    return {.text = std::move(*text), .error = {}};
}

namespace {

class BufferedBody final : public HttpBodySource {
public:
    explicit BufferedBody(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    QCoro::Task<QByteArray> readAll() override
    {
        // Not a coroutine body: the bytes are copied before the task is handed out, so the task
        // never refers back to this object.
        return ready(m_bytes);
    }

private:
    static QCoro::Task<QByteArray> ready(QByteArray bytes) { co_return bytes; }

    // Stays whole however often readAll() runs, because each call copies it.
    QByteArray m_bytes;
};

} // namespace

std::shared_ptr<HttpBodySource> bufferedBody(QByteArray bytes)
{
    return std::make_shared<BufferedBody>(std::move(bytes));
}

} // namespace backend
