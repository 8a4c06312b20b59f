#pragma once

#include "app/backend/http_messages.h"

#include <QCoroTask>
#include <functional>
#include <memory>

namespace core {
struct AppConfig;
}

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
// reports to the process-wide gates, telling the backend by `config`. Entering it again does
// nothing.
void enterGatedHttpClientScope(const core::AppConfig &config);

} // namespace backend

namespace backend::http {

// One-shot calls: each takes a fresh client from createHttpClient(), so it passes through the
// response checks of the scope the program runs in, and reads the whole answer.
[[nodiscard]] QCoro::Task<HttpResponse> fetch(HttpRequest request);
[[nodiscard]] QCoro::Task<HttpResponse> get(QUrl url, HttpHeaders headers, TimeLimit limit = {});
[[nodiscard]] QCoro::Task<HttpResponse> post(QUrl url, HttpHeaders headers, std::optional<QJsonObject> body = {},
                                             TimeLimit limit = {});
[[nodiscard]] QCoro::Task<HttpResponse> deleteResource(QUrl url, HttpHeaders headers, TimeLimit limit = {});

} // namespace backend::http
