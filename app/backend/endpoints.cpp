#include "app/backend/endpoints.h"

namespace backend {

QUrl endpointUrl(const Endpoint &endpoint, const QString &pathArgument, const shell::AppConfig &config)
{
    QString path = QString::fromLatin1(endpoint.path);
    if (path.contains(QLatin1String("%1"))) {
        // Dots are encoded too, so "." and ".." stay a device id instead of moving up the path.
        path = path.arg(QString::fromLatin1(QUrl::toPercentEncoding(pathArgument, {}, ".")));
    }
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
    return getRequest(std::move(url), std::move(headers), endpoint.timeLimit);
}

} // namespace backend
