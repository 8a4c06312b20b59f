/*
 * Builds the header maps for backend requests, the authenticated set being the common set with a
 * bearer token added.
 */
#include "app/backend/backend_headers.h"

#include "app/core/app_config.h"

namespace backend {

HttpHeaders commonHeaders()
{
    // The version is looked up on every call; nothing is cached here.
    return HttpHeaders{
        {QStringLiteral("Accept"), QStringLiteral("application/json")},
        {QStringLiteral("Content-Type"), QStringLiteral("application/json")},
        {QStringLiteral("X-App-Platform"), QStringLiteral("windows")},
        {QStringLiteral("X-App-Version"), core::AppConfig::current().appVersion},
    };
}

HttpHeaders authHeaders(const QString &token)
{
    HttpHeaders headers = commonHeaders();
    headers.insert(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
    return headers;
}

} // namespace backend
