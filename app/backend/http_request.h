#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace backend {

// Header names keep the letter case the caller wrote; lookups ignore it.
using HttpHeaders = QMap<QString, QString>;

// The value of the header `name`, compared without letter case.
[[nodiscard]] std::optional<QString> headerValue(const HttpHeaders &headers, QStringView name);

// Removes every header called `name`, compared without letter case.
void removeHeader(HttpHeaders &headers, QStringView name);

using TimeLimit = std::optional<std::chrono::milliseconds>;

struct HttpRequest {
    QByteArray method; // "GET", "POST", "DELETE"
    QUrl url;
    HttpHeaders headers;
    std::optional<QByteArray> body; // nothing: the request carries no body
    // Covers the whole call, from sending until the body has been read; nothing: no limit.
    TimeLimit timeLimit;
};

[[nodiscard]] HttpRequest getRequest(QUrl url, HttpHeaders headers, TimeLimit limit = {});
// `body` is sent as the UTF-8 JSON text of the object; nothing sends no body.
[[nodiscard]] HttpRequest postRequest(QUrl url, HttpHeaders headers, std::optional<QJsonObject> body = {},
                                      TimeLimit limit = {});
[[nodiscard]] HttpRequest deleteRequest(QUrl url, HttpHeaders headers, TimeLimit limit = {});

} // namespace backend
