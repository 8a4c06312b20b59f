#pragma once

#include "app/backend/http_messages.h"
#include "app/core/app_config.h"

#include <QJsonObject>
#include <QUrl>
#include <chrono>
#include <optional>

namespace backend {

enum class EndpointHeaders {
    Common, // commonHeaders()
    Auth,   // authHeaders(access token)
};

// One backend endpoint: its method, its path below the backend base URL (a "%1" stands for the
// one path argument), the headers it takes and the time limit of a whole call, if it has one.
struct Endpoint {
    const char *method;
    const char *path;
    EndpointHeaders headers;
    std::optional<std::chrono::milliseconds> timeLimit;
};

namespace endpoints {
using namespace std::chrono_literals;
using enum EndpointHeaders;

inline constexpr Endpoint kLogin{"POST", "/api/login", Common, std::nullopt};
inline constexpr Endpoint kSignup{"POST", "/api/signup", Common, std::nullopt};
inline constexpr Endpoint kForgotPassword{"POST", "/api/forgot-password", Common, std::nullopt};
inline constexpr Endpoint kGoogleLogin{"POST", "/api/login/google", Common, std::nullopt};
inline constexpr Endpoint kLogout{"POST", "/api/logout", Auth, 10s};
inline constexpr Endpoint kDevices{"GET", "/api/devices", Auth, std::nullopt};
inline constexpr Endpoint kRemoveDevice{"DELETE", "/api/devices/%1/remove", Auth, std::nullopt};
inline constexpr Endpoint kUser{"GET", "/api/user", Auth, 5s};
inline constexpr Endpoint kServers{"GET", "/api/servers?platform=windows&type=new", Auth, 15s};
inline constexpr Endpoint kDedicatedServers{"GET", "/api/dedicated/servers?platform=windows&type=new", Auth, 15s};
inline constexpr Endpoint kWireGuardConfig{"POST", "/api/vpn/wireguard/config", Auth, 30s};
inline constexpr Endpoint kVersionCheck{"POST", "/api/app/version-check", Common, 3s};
inline constexpr Endpoint kTickets{"GET", "/api/tickets", Auth, 8s};
inline constexpr Endpoint kFeedback{"POST", "/api/feedback/store", Auth, std::nullopt};

// The public-IP echo service is not the backend; it only takes a browser-like user agent.
inline constexpr std::chrono::milliseconds kPublicIpLimitAtSignIn = 5s;
inline constexpr std::chrono::milliseconds kPublicIpLimitOnHome = 10s;
inline constexpr const char *kPublicIpUserAgent = "Mozilla/5.0";
} // namespace endpoints

// The endpoint's URL under the backend base URL. `pathArgument` fills the "%1" as one
// percent-encoded path segment, so a value from an answer can never reach another path; an
// empty, "." or ".." argument throws std::invalid_argument.
[[nodiscard]] QUrl endpointUrl(const core::AppConfig &config, const Endpoint &endpoint,
                               const QString &pathArgument = {});

// A request for the endpoint with its method, URL and time limit. A POST endpoint sends `body`
// as JSON when given; the other methods never send one.
[[nodiscard]] HttpRequest endpointRequest(const core::AppConfig &config, const Endpoint &endpoint, HttpHeaders headers,
                                          std::optional<QJsonObject> body = {}, const QString &pathArgument = {});

// A new map with the four headers every backend request carries.
[[nodiscard]] HttpHeaders commonHeaders(const core::AppConfig &config);

// commonHeaders() plus "Authorization": "Bearer " followed by `token`.
[[nodiscard]] HttpHeaders authHeaders(const core::AppConfig &config, const QString &token);

// Whether `url` is the public-IP echo: the echo setting's scheme, host, port and path (query and
// fragment aside). The echo is a third party's service, never the backend, whatever its host
// is called: it may share the product's domain, or in development the backend's own host.
[[nodiscard]] bool isPublicIpEcho(const QUrl &url, const core::AppConfig &config);

// Whether `url` points at the backend: its host is the backend's, the alternate API host, or
// any host under the product web domain ("." + domain; the bare suffix without the dot is not),
// and it is not the public-IP echo.
[[nodiscard]] bool isBackendHost(const QUrl &url, const core::AppConfig &config);

// A 426 from this URL opens the forced update; the version check endpoints handle 426 themselves.
[[nodiscard]] bool shouldReportRefusedVersion(const QUrl &url, const core::AppConfig &config);

// A 401 from this URL ends the session; the sign-in and sign-out endpoints answer 401 for
// reasons that say nothing about the stored token.
[[nodiscard]] bool shouldReportUnauthorized(const QUrl &url, const core::AppConfig &config);

// The bearer token the request carries, if any: the last space-separated piece of its
// "Authorization" header.
[[nodiscard]] std::optional<QString> bearerTokenOf(const HttpRequest &request);

} // namespace backend
