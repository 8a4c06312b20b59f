/*
 * Reads a streamed response to its end and gives access to its headers and decoded body text.
 */
#include "app/backend/http_response.h"

namespace backend {

QString HttpResponse::header(QStringView name) const { return headerValue(headers, name).value_or(QString()); }

BodyText HttpResponse::bodyText() const { return decodeBodyText(body, header(u"content-type")); }

QCoro::Task<HttpResponse> HttpResponse::fromStream(StreamedHttpResponse streamed)
{
    // If this throws, no HttpResponse is made, so the caller gets the exception instead of a
    // partial body.
    QByteArray bytes = co_await streamed.body->readAll();
    co_return HttpResponse{
        .statusCode = streamed.statusCode,
        .reasonPhrase = std::move(streamed.reasonPhrase),
        .headers = std::move(streamed.headers),
        .body = std::move(bytes),
    };
}

} // namespace backend
