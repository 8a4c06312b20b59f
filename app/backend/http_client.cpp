/*
 * Creates HTTP clients and offers one-call requests on top of them. createHttpClient starts from a
 * Qt client and passes it through the wrapper of each open scope; the scopes form a linked list
 * headed by g_innermost. The helpers in backend::http build a request and send it through a client
 * made for that one call.
 */
#include "app/backend/http_client.h"

#include "app/backend/gates.h"
#include "app/backend/qt_http_client.h"

namespace backend {

namespace {
// The frame owns the sending task until the body has been read to its end.
QCoro::Task<HttpResponse> readFully(QCoro::Task<StreamedHttpResponse> sending)
{
    co_return co_await HttpResponse::fromStream(co_await std::move(sending));
}
} // namespace

// `send` starts at once (tasks are eager), so `this` is only used before the first suspension.
QCoro::Task<HttpResponse> HttpClient::fetch(HttpRequest request) { return readFully(send(std::move(request))); }

namespace {
HttpClientScope *g_innermost = nullptr;
}

HttpClientScope::HttpClientScope(Wrapper wrap) : m_wrap(std::move(wrap)), m_outer(g_innermost) { g_innermost = this; }

// Restores the head saved at construction, so scopes must close in reverse order of opening.
HttpClientScope::~HttpClientScope() { g_innermost = m_outer; }

std::unique_ptr<HttpClient> createHttpClient()
{
    std::unique_ptr<HttpClient> client = std::make_unique<QtHttpClient>();
    // Innermost last: collect the chain first, then wrap from the outermost scope inwards.
    std::vector<const HttpClientScope *> chain;
    for (const HttpClientScope *scope = g_innermost; scope != nullptr; scope = scope->m_outer) {
        chain.push_back(scope);
    }
    // With scope B opened inside A, the chain is B, A; walking it backwards wraps A first and B
    // around it, so a request meets B before A.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        client = (*it)->m_wrap(std::move(client));
    }
    return client;
}

void enterGatedHttpClientScope(const core::AppConfig &config)
{
    // Being static, the scope is built on the first call with that call's config, and later calls
    // change nothing. Enter it while no shorter-lived scope is open, or that scope's destructor
    // would unlink it.
    static HttpClientScope gated([config](std::unique_ptr<HttpClient> outer) -> std::unique_ptr<HttpClient> {
        return std::make_unique<GatedHttpClient>(std::move(outer), config);
    });
}

} // namespace backend

namespace backend::http {

QCoro::Task<HttpResponse> fetch(HttpRequest request)
{
    // Kept in the coroutine frame, so the client lives until the whole answer is read.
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
