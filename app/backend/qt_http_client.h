#pragma once

#include "app/backend/http_client.h"

namespace backend {

// The default client: Qt's network access manager, one per process, shared by every instance.
// A request's time limit aborts the transfer when it passes, during the wait for the answer as
// well as while its body is read.
class QtHttpClient final : public HttpClient {
public:
    QtHttpClient() = default;

    [[nodiscard]] QCoro::Task<StreamedHttpResponse> send(HttpRequest request) override;
};

} // namespace backend
