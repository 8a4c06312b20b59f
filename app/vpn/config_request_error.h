#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace vpn {

// A configuration request that did not yield a configuration. The message is fit for the
// user and is also the error's text form; the status is the HTTP status it stands for, when
// there is one; retryAfter (seconds) only comes with a 429.
class ConfigRequestError : public std::runtime_error {
public:
    explicit ConfigRequestError(QString message, std::optional<int> statusCode = std::nullopt,
                                std::optional<int> retryAfter = std::nullopt);

    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] const std::optional<int> &statusCode() const { return m_statusCode; }
    [[nodiscard]] const std::optional<int> &retryAfter() const { return m_retryAfter; }

    // Failover may go on to another machine after this error: no status, 404, 409, 503 or
    // any 5xx. Anything else (401, 403, 422, 426, 429, 200 ...) ends it.
    [[nodiscard]] bool allowsAnotherMachine() const;

private:
    QString m_message;
    std::optional<int> m_statusCode;
    std::optional<int> m_retryAfter;
};

// The messages of the configuration request.
namespace config_messages {
inline constexpr auto kUnauthenticated = "Unauthenticated.";
inline constexpr auto kMissingAppAccountToken = "Missing app_account_token. Please log in again or refresh profile.";
inline constexpr auto kTimedOut = "The request timed out. Please check your connection and try again.";
inline constexpr auto kUnreachable = "Could not reach the server. Please check your connection.";
inline constexpr auto kInvalidDetails = "Server details invalid. Please try another server.";
inline constexpr auto kDefaultFailure = "Failed to get server details. Please try another server.";
inline constexpr auto kNotAvailable = "This server is not available. Please choose another server.";
inline constexpr auto kVersionRefused = "This app version is no longer supported. Please update the app.";
inline constexpr auto kRateLimitedNoNumber = "Too many requests. Please wait a moment and try again.";
inline constexpr auto kServiceUnavailable = "Could not connect from this server right now. Please try another server.";
inline constexpr auto kNoServer = "No server is available right now. Please try again later.";
} // namespace config_messages

} // namespace vpn
