#pragma once

#include "app/backend/http_client.h"

namespace backend::http {

// One-shot calls: each takes a fresh client from createHttpClient(), so it passes through the
// response checks of the scope the program runs in, and reads the whole answer.
[[nodiscard]] QCoro::Task<HttpResponse> fetch(HttpRequest request);
[[nodiscard]] QCoro::Task<HttpResponse> get(QUrl url, HttpHeaders headers, TimeLimit limit = {});
[[nodiscard]] QCoro::Task<HttpResponse> post(QUrl url, HttpHeaders headers, std::optional<QJsonObject> body = {},
                                             TimeLimit limit = {});
[[nodiscard]] QCoro::Task<HttpResponse> deleteResource(QUrl url, HttpHeaders headers, TimeLimit limit = {});

} // namespace backend::http
