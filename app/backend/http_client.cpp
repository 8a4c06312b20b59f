#include "app/backend/http_client.h"

namespace backend {

namespace {
QCoro::Task<HttpResponse> readFully(QCoro::Task<StreamedHttpResponse> sending)
{
    co_return co_await HttpResponse::fromStream(co_await std::move(sending));
}
} // namespace

// `send` starts at once (tasks are eager), so `this` is only used before the first suspension.
QCoro::Task<HttpResponse> HttpClient::fetch(HttpRequest request) { return readFully(send(std::move(request))); }

} // namespace backend
