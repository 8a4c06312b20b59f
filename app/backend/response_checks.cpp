#include "app/backend/response_checks.h"

#include <QStringList>

#include <initializer_list>

namespace backend {

namespace {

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

} // namespace

bool isBackendHost(const QUrl &url, const shell::AppConfig &config)
{
    const QString host = url.host().toLower();
    if (host.isEmpty()) {
        return false;
    }
    if (host == config.backendBaseUrl.host().toLower() || host == config.alternateApiHost.toLower()) {
        return true;
    }
    const QString domain = config.productWebDomain.toLower();
    return !domain.isEmpty() && host.endsWith(QLatin1Char('.') + domain);
}

bool shouldReportRefusedVersion(const QUrl &url, const shell::AppConfig &config)
{
    return isBackendHost(url, config) && !pathContainsAny(url, {u"/app/version-check", u"/app/latest-version"});
}

bool shouldReportUnauthorized(const QUrl &url, const shell::AppConfig &config)
{
    return isBackendHost(url, config)
           && !pathContainsAny(url,
                               {u"/login", u"/signup", u"/logout", u"/forgot-password", u"/email/resend-verification"});
}

std::optional<QString> bearerTokenOf(const HttpRequest &request)
{
    const QString authorization = headerValue(request.headers, u"Authorization").value_or(QString()).trimmed();
    const QStringList pieces = authorization.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // "Bearer " with nothing after it names the scheme, not a token.
    if (pieces.isEmpty() || (pieces.size() == 1 && pieces.constFirst().compare(u"Bearer", Qt::CaseInsensitive) == 0)) {
        return std::nullopt;
    }
    return pieces.constLast().trimmed();
}

} // namespace backend
