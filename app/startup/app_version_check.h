#pragma once

#include "app/backend/http_messages.h"
#include "app/core/app_config.h"
#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace startup {

// Whether `latestVersion` names a newer version than `appVersion`: both read as the numbers
// between runs of non-digits (one too long for 64 bits counts as 0), compared position by
// position, a missing position counting as 0.
[[nodiscard]] bool isUpdateAvailable(const QString &latestVersion, const QString &appVersion);

// What the version check makes of the backend's answer: the answer as a map with "http_status"
// set (200 or 426), or nothing for any other status. Throws std::runtime_error for a 200 whose
// body is not JSON.
[[nodiscard]] std::optional<QVariantMap> versionCheckAnswer(const backend::HttpResponse &response);

// One POST to "/api/app/version-check" (3-second limit, no token): the answer as by
// versionCheckAnswer, or nothing when the check failed. Never throws.
[[nodiscard]] QCoro::Task<std::optional<QVariantMap>> fetchVersionCheck(core::AppConfig config);

// What the version check decided: {"forceUpdate", "latestVersion", "downloadUrl", "message"},
// or nothing when no update is to be offered.
[[nodiscard]] std::optional<QVariantMap> versionDecision(const std::optional<QVariantMap> &answer,
                                                         const QString &appVersion);

// The process's version check: asks the backend once, then answers from the cache (even an
// empty one) until `forceRefresh` or resetVersionCheckCache(). The fetched flag is set before
// the request goes out, so a second caller meanwhile does not send another. Never throws.
[[nodiscard]] QCoro::Task<std::optional<QVariantMap>> checkForceUpdate(core::AppConfig config,
                                                                       bool forceRefresh = false);

// Forgets the cached answer and the fetched flag.
void resetVersionCheckCache();

} // namespace startup
