#pragma once

#include "app/backend/backend_errors.h"
#include "app/vpn/config_request_error.h"

#include <QString>

#include <optional>

namespace vpn {

// A successful answer of the configuration endpoint.
struct ConfigAnswer {
    QString config; // as received, never empty
    std::optional<QString> ip;
    std::optional<QString> clientName;
};

// Reads a 200 answer: the configuration when "status" is the JSON value true and
// "data"."config" is a non-empty text (any value is turned into text); otherwise throws
// ConfigRequestError with status 200.
[[nodiscard]] ConfigAnswer readConfigSuccess(const QString &body);

// The error a non-200 answer stands for, with its status and, for 429, the "retry-after"
// header's whole number of seconds. A 426 yields the refusal record's message; the caller
// opens the forced update with refusalOf426.
[[nodiscard]] ConfigRequestError configErrorForStatus(int status, const QString &body, const QString &retryAfter);

// The refusal a 426 answer carries, or one with the fixed message when it carries none.
[[nodiscard]] backend::UnsupportedVersionError refusalOf426(const QString &body);

} // namespace vpn
