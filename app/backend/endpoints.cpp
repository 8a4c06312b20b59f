/*
 * Turns an endpoint description into a full URL and then into a request with its headers, body and
 * time limit.
 */
#include "app/backend/endpoints.h"

#include <stdexcept>

namespace backend {

QUrl endpointUrl(const Endpoint &endpoint, const QString &pathArgument, const core::AppConfig &config)
{
    QString path = QString::fromLatin1(endpoint.path);
    if (path.contains(QLatin1String("%1"))) {
        // URLs always decode "%2E", so a dot-only argument would climb the path: refuse it.
        if (pathArgument.isEmpty() || pathArgument == QLatin1String(".") || pathArgument == QLatin1String("..")) {
            throw std::invalid_argument("not a usable path argument");
        }
        // Percent-encoding keeps the argument inside its path segment: "a/b" becomes "a%2Fb".
        path = path.arg(QString::fromLatin1(QUrl::toPercentEncoding(pathArgument)));
    }
    // The base loses its trailing slash so that joining it to a path that starts with one does not
    // double it. StrictMode yields an invalid URL instead of repairing a malformed one.
    return QUrl(config.backendBaseUrl.toString(QUrl::StripTrailingSlash) + path, QUrl::StrictMode);
}

HttpRequest endpointRequest(const Endpoint &endpoint, HttpHeaders headers, std::optional<QJsonObject> body,
                            const QString &pathArgument)
{
    const QByteArray method(endpoint.method);
    QUrl url = endpointUrl(endpoint, pathArgument);
    if (method == "POST") {
        return postRequest(std::move(url), std::move(headers), std::move(body), endpoint.timeLimit);
    }
    if (method == "DELETE") {
        return deleteRequest(std::move(url), std::move(headers), endpoint.timeLimit);
    }
    // Every other method name becomes a GET; as with DELETE, `body` is not sent.
    return getRequest(std::move(url), std::move(headers), endpoint.timeLimit);
}

} // namespace backend
