/*
 * Decides what a response's URL and request mean for the session: whether the address is the
 * backend, whether a 426 or 401 from it should be reported, and which token the request carried.
 * Both report checks first ask isBackendHost, which rules out the public-IP echo before it
 * compares hosts, and then drop paths whose endpoints give those codes another meaning. Everything
 * is computed from the arguments; no state is kept between calls.
 */
#include "app/backend/response_checks.h"

#include <QStringList>

#include <initializer_list>

namespace backend {

namespace {

// Fragments must be in lower case, since the path is lowered before the search. A match may start
// anywhere, so a prefix does not matter: "/v1/Login" matches "/login".
bool pathContainsAny(const QUrl &url, std::initializer_list<QStringView> fragments)
{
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
    // The encoded form keeps an escaped slash ("%2F") distinct from a real separator.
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
    const int defaultPort = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    return url.port(defaultPort);
}

} // namespace

bool isPublicIpEcho(const QUrl &url, const core::AppConfig &config)
{
    const QUrl &echo = config.publicIpEchoUrl;
    // Without a usable echo setting nothing is the echo, so the backend checks go on to the hosts.
    if (!echo.isValid() || echo.host().isEmpty()) {
        return false;
    }
    return url.scheme().toLower() == echo.scheme().toLower() && url.host().toLower() == echo.host().toLower()
           && effectivePort(url) == effectivePort(echo) && comparablePath(url) == comparablePath(echo);
}

bool isBackendHost(const QUrl &url, const core::AppConfig &config)
{
    const QString host = url.host().toLower();
    // The empty-host test also keeps an empty setting from matching below.
    if (host.isEmpty() || isPublicIpEcho(url, config)) {
        return false;
    }
    if (host == config.backendBaseUrl.host().toLower() || host == config.alternateApiHost.toLower()) {
        return true;
    }
    const QString domain = config.productWebDomain.toLower();
    // With the domain "example.com", "api.example.com" passes, while "example.com" and
    // "myexample.com" do not.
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
    const QString authorization = headerValue(request.headers, u"Authorization").value_or(QString()).trimmed();
    // Skipping empty parts makes repeated spaces harmless: "Bearer  abc" gives "abc".
    const QStringList pieces = authorization.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // "Bearer " with nothing after it names the scheme, not a token.
    if (pieces.isEmpty() || (pieces.size() == 1 && pieces.constFirst().compare(u"Bearer", Qt::CaseInsensitive) == 0)) {
        return std::nullopt;
    }
    return pieces.constLast().trimmed();
}

} // namespace backend
