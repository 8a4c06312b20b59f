#pragma once

#include "app/backend/http_request.h"

#include <QByteArray>
#include <QCoroTask>

#include <memory>
#include <optional>

namespace backend {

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

} // namespace backend
