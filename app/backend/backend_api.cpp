/*
 * Builds requests for the backend's endpoints and judges answers by their URL. endpointRequest()
 * gets its address from endpointUrl() and takes ready-made headers, usually those of
 * commonHeaders() or authHeaders(). The shouldReport functions both rest on isBackendHost(), which
 * first rules out the public-IP echo, and then exempt the paths whose 426 or 401 has another
 * meaning.
 */
#include "app/backend/backend_api.h"

#include "app/core/app_config.h"

#include <QStringList>
#include <initializer_list>
#include <stdexcept>

namespace backend {

QUrl endpointUrl(const core::AppConfig &config, const Endpoint &endpoint, const QString &pathArgument)
{
    QString path = QString::fromLatin1(endpoint.path);
    if (path.contains(QLatin1String("%1"))) {
        // URLs always decode "%2E", so a dot-only argument would climb the path: refuse it.
        if (pathArgument.isEmpty() || pathArgument == QLatin1String(".") || pathArgument == QLatin1String("..")) {
            throw std::invalid_argument("not a usable path argument");
        }
        // Encoding turns "/" into "%2F": "a/b" for the remove endpoint gives
        // "/api/devices/a%2Fb/remove", still one segment. A path without "%1" ignores the
        // argument.
        path = path.arg(QString::fromLatin1(QUrl::toPercentEncoding(pathArgument)));
    }
    // The base loses its trailing slash because endpoint paths start with one; otherwise the join
    // would hold "//".
    return QUrl(config.backendBaseUrl.toString(QUrl::StripTrailingSlash) + path, QUrl::StrictMode);
}

HttpRequest endpointRequest(const core::AppConfig &config, const Endpoint &endpoint, HttpHeaders headers,
                            std::optional<QJsonObject> body, const QString &pathArgument)
{
    const QByteArray method(endpoint.method);
    QUrl url = endpointUrl(config, endpoint, pathArgument);
    if (method == "POST") {
        return postRequest(std::move(url), std::move(headers), std::move(body), endpoint.timeLimit);
    }
    if (method == "DELETE") {
        return deleteRequest(std::move(url), std::move(headers), endpoint.timeLimit);
    }
    // Any method other than POST and DELETE ends up as a GET, so a new verb in the endpoint table
    // needs its own branch above.
    return getRequest(std::move(url), std::move(headers), endpoint.timeLimit);
}

HttpHeaders commonHeaders(const core::AppConfig &config)
{
    return HttpHeaders{
        {QStringLiteral("Accept"), QStringLiteral("application/json")},
        {QStringLiteral("Content-Type"), QStringLiteral("application/json")},
        {QStringLiteral("X-App-Platform"), QStringLiteral("windows")},
        {QStringLiteral("X-App-Version"), config.appVersion},
    };
}

HttpHeaders authHeaders(const core::AppConfig &config, const QString &token)
{
    HttpHeaders headers = commonHeaders(config);
    headers.insert(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
    return headers;
}

namespace {

bool pathContainsAny(const QUrl &url, std::initializer_list<QStringView> fragments)
{
    // The path is lowercased, so fragments must be given in lower case. They match anywhere in it:
    // "/login" also covers "/api/login/google".
    const QString path = url.path().toLower();
    for (const QStringView fragment : fragments) {
        if (path.contains(fragment)) {
            return true;
        }
    }
    return false;
}

// "" and "/" name the same resource, as do "/ip" and "/ip/".
QString comparablePath(const QUrl &url)
{
    // The encoded form keeps an escaped "%2F" apart from a real slash.
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    return path;
}

// An explicit default port is the same place as none.
int effectivePort(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // With another scheme and no explicit port both sides yield -1 and still compare equal.
    const int defaultPort = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    return url.port(defaultPort);
}

} // namespace

bool isPublicIpEcho(const QUrl &url, const core::AppConfig &config)
{
    const QUrl &echo = config.publicIpEchoUrl;
    // An unset echo address matches nothing.
    if (!echo.isValid() || echo.host().isEmpty()) {
        return false;
    }
    return url.scheme().toLower() == echo.scheme().toLower() && url.host().toLower() == echo.host().toLower()
           && effectivePort(url) == effectivePort(echo) && comparablePath(url) == comparablePath(echo);
}

bool isBackendHost(const QUrl &url, const core::AppConfig &config)
{
    const QString host = url.host().toLower();
    // The echo test must come before the host tests, since the echo may share a host with the
    // backend.
    if (host.isEmpty() || isPublicIpEcho(url, config)) {
        return false;
    }
    // An empty alternate host cannot match, as empty hosts have already returned.
    if (host == config.backendBaseUrl.host().toLower() || host == config.alternateApiHost.toLower()) {
        return true;
    }
    const QString domain = config.productWebDomain.toLower();
    // Without the emptiness check, an empty domain would leave "." as the suffix and accept any
    // host written with a trailing dot.
    return !domain.isEmpty() && host.endsWith(QLatin1Char('.') + domain);
}

bool shouldReportRefusedVersion(const QUrl &url, const core::AppConfig &config)
{
    return isBackendHost(url, config) && !pathContainsAny(url, {u"/app/version-check", u"/app/latest-version"});
}

bool shouldReportUnauthorized(const QUrl &url, const core::AppConfig &config)
{
    return isBackendHost(url, config)
           && !pathContainsAny(url,
                               {u"/login", u"/signup", u"/logout", u"/forgot-password", u"/email/resend-verification"});
}

std::optional<QString> bearerTokenOf(const HttpRequest &request)
{
    // A missing header becomes an empty string, which splits into no pieces and gives no token.
    const QString authorization = headerValue(request.headers, u"Authorization").value_or(QString()).trimmed();
    const QStringList pieces = authorization.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // "Bearer " with nothing after it names the scheme, not a token.
    if (pieces.isEmpty() || (pieces.size() == 1 && pieces.constFirst().compare(u"Bearer", Qt::CaseInsensitive) == 0)) {
        return std::nullopt;
    }
    // "Bearer abc" gives "abc". A single piece other than the scheme name, such as "abc" alone, is
    // returned as the token too.
    return pieces.constLast().trimmed();
}

} // namespace backend
