/*
 * Runs single requests: the verb functions build a request and pass it to fetch, which creates a
 * client for it.
 */
#include "app/backend/one_shot_http.h"

#include "app/backend/http_client_scope.h"

namespace backend::http {

QCoro::Task<HttpResponse> fetch(HttpRequest request)
{
    // Lives in the coroutine frame, so the client outlasts the awaited call below.
    const std::unique_ptr<HttpClient> client = createHttpClient();
    co_return co_await client->fetch(std::move(request));
}

QCoro::Task<HttpResponse> get(QUrl url, HttpHeaders headers, TimeLimit limit)
{
    return fetch(getRequest(std::move(url), std::move(headers), limit));
}

QCoro::Task<HttpResponse> post(QUrl url, HttpHeaders headers, std::optional<QJsonObject> body, TimeLimit limit)
{
    return fetch(postRequest(std::move(url), std::move(headers), std::move(body), limit));
}

QCoro::Task<HttpResponse> deleteResource(QUrl url, HttpHeaders headers, TimeLimit limit)
{
    return fetch(deleteRequest(std::move(url), std::move(headers), limit));
}

} // namespace backend::http
