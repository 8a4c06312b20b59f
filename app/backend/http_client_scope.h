#pragma once

#include "app/backend/http_client.h"

#include <functional>
#include <memory>

namespace backend {

// The client every part of the program gets: built by the innermost scope around the client the
// scope outside it would have built. Outside every scope that is a fresh default client.
[[nodiscard]] std::unique_ptr<HttpClient> createHttpClient();

// While it lives, createHttpClient() wraps what the enclosing scope creates with `wrap`. Scopes
// end in the reverse order they began.
class HttpClientScope final {
public:
    using Wrapper = std::function<std::unique_ptr<HttpClient>(std::unique_ptr<HttpClient> outer)>;

    explicit HttpClientScope(Wrapper wrap);
    ~HttpClientScope();
    HttpClientScope(const HttpClientScope &) = delete;
    HttpClientScope &operator=(const HttpClientScope &) = delete;

private:
    friend std::unique_ptr<HttpClient> createHttpClient();

    Wrapper m_wrap;
    HttpClientScope *m_outer;
};

// Enters, for the rest of the process, the scope in which every client is a GatedHttpClient that
// reports to the process-wide gates. Entering it again does nothing.
void enterGatedHttpClientScope();

} // namespace backend
