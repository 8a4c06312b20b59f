#pragma once

#include "app/backend/body_text.h"
#include "app/backend/http_request.h"
#include "app/backend/streamed_http_response.h"

#include <QByteArray>
#include <QCoroTask>

namespace backend {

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
