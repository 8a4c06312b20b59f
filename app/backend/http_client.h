#pragma once

#include "app/backend/http_request.h"
#include "app/backend/http_response.h"
#include "app/backend/streamed_http_response.h"

#include <QCoroTask>

namespace backend {

// The one way the program sends HTTP requests. Clients come from createHttpClient()
// (http_client_scope.h), so every one of them passes through the response checks.
//
// Calls fail with HttpTransportError when no answer arrives, and with engine::TimeoutError when
// the request's time limit passes first. An HTTP error status is an answer, not a failure.
// A task handed out by a client stays valid when the client is destroyed before it completes.
class HttpClient {
public:
    HttpClient() = default;
    virtual ~HttpClient() = default;
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // Completes when the status and headers have arrived; the body may still be arriving.
    [[nodiscard]] virtual QCoro::Task<StreamedHttpResponse> send(HttpRequest request) = 0;

    // Sends and reads the whole body, all inside the request's time limit.
    [[nodiscard]] QCoro::Task<HttpResponse> fetch(HttpRequest request);
};

} // namespace backend
