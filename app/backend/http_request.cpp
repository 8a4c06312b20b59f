/*
 * Builds requests and handles header names without regard to case. The three builders take their
 * parts by value and move them in, and postRequest also serialises its object to compact JSON.
 */
#include "app/backend/http_request.h"

#include <QJsonDocument>

namespace backend {

std::optional<QString> headerValue(const HttpHeaders &headers, QStringView name)
{
    // The map's keys are case-sensitive, so a direct lookup would miss other spellings; the first
    // match in key order is returned.
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
            return it.value();
        }
    }
    return std::nullopt;
}

void removeHeader(HttpHeaders &headers, QStringView name)
{
    headers.removeIf([name](const auto &header) { return header.key().compare(name, Qt::CaseInsensitive) == 0; });
}

HttpRequest getRequest(QUrl url, HttpHeaders headers, TimeLimit limit)
{
    return HttpRequest{
        .method = "GET", .url = std::move(url), .headers = std::move(headers), .body = {}, .timeLimit = limit};
}

HttpRequest postRequest(QUrl url, HttpHeaders headers, std::optional<QJsonObject> body, TimeLimit limit)
{
    std::optional<QByteArray> bytes;
    // An empty object becomes the two-byte body "{}", whereas nullopt stays nullopt.
    if (body) {
        bytes = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    return HttpRequest{
        .method = "POST", .url = std::move(url), .headers = std::move(headers), .body = bytes, .timeLimit = limit};
}

HttpRequest deleteRequest(QUrl url, HttpHeaders headers, TimeLimit limit)
{
    return HttpRequest{
        .method = "DELETE", .url = std::move(url), .headers = std::move(headers), .body = {}, .timeLimit = limit};
}

} // namespace backend
