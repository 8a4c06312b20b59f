/*
 * Builds HTTP clients by passing a plain QtHttpClient through the wrappers of the scopes now
 * alive. Those scopes form a list linked by m_outer, and g_innermost is its head.
 */
#include "app/backend/http_client_scope.h"

#include "app/backend/gated_http_client.h"
#include "app/backend/qt_http_client.h"

namespace backend {

namespace {
HttpClientScope *g_innermost = nullptr;
}

HttpClientScope::HttpClientScope(Wrapper wrap) : m_wrap(std::move(wrap)), m_outer(g_innermost) { g_innermost = this; }

HttpClientScope::~HttpClientScope() { g_innermost = m_outer; }

std::unique_ptr<HttpClient> createHttpClient()
{
    std::unique_ptr<HttpClient> client = std::make_unique<QtHttpClient>();
    // Innermost last: collect the chain first, then wrap from the outermost scope inwards.
    std::vector<const HttpClientScope *> chain;
    for (const HttpClientScope *scope = g_innermost; scope != nullptr; scope = scope->m_outer) {
        chain.push_back(scope);
    }
    // With scope A entered before B, the chain is B, A, and this reversed walk returns B's wrapper
    // around A's around QtHttpClient.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        client = (*it)->m_wrap(std::move(client));
    }
    return client;
}

void enterGatedHttpClientScope()
{
    // A static is constructed on the first call only, so later calls cannot stack a second gate.
    static HttpClientScope gated([](std::unique_ptr<HttpClient> outer) -> std::unique_ptr<HttpClient> {
        return std::make_unique<GatedHttpClient>(std::move(outer));
    });
}

} // namespace backend
