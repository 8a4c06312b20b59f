#pragma once

#include "app/backend/http_request.h"
#include "app/core/app_config.h"

#include <QUrl>

#include <optional>

namespace backend {

// Whether `url` is the public-IP echo: the echo setting's scheme, host, port and path (query and
// fragment aside). The echo is a third party's service, never the backend, whatever its host
// is called: it may share the product's domain, or in development the backend's own host.
[[nodiscard]] bool isPublicIpEcho(const QUrl &url, const core::AppConfig &config = core::AppConfig::current());

// Whether `url` points at the backend: its host is the backend's, the alternate API host, or
// any host under the product web domain ("." + domain; the bare suffix without the dot is not),
// and it is not the public-IP echo.
[[nodiscard]] bool isBackendHost(const QUrl &url, const core::AppConfig &config = core::AppConfig::current());

// A 426 from this URL opens the forced update; the version check endpoints handle 426 themselves.
[[nodiscard]] bool shouldReportRefusedVersion(const QUrl &url,
                                              const core::AppConfig &config = core::AppConfig::current());

// A 401 from this URL ends the session; the sign-in and sign-out endpoints answer 401 for
// reasons that say nothing about the stored token.
[[nodiscard]] bool shouldReportUnauthorized(const QUrl &url,
                                            const core::AppConfig &config = core::AppConfig::current());

// The bearer token the request carries, if any: the last space-separated piece of its
// "Authorization" header.
[[nodiscard]] std::optional<QString> bearerTokenOf(const HttpRequest &request);

} // namespace backend
