#pragma once

#include "app/core/app_config.h"
#include "app/storage/secure_storage_service.h"

#include "app/core/session_generation.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <chrono>

namespace storage {
class PreferencesStore;
}

namespace profile {

// How long a fetched user object counts as fresh.
inline constexpr std::chrono::milliseconds kUserDataFreshness = std::chrono::minutes(5);

// GET "/api/user" (5-second limit): the answer's "user" object (an empty one when "user" is not
// an object). 401 fails with "401 Unauthenticated"; another status with "Failed to load user
// data (Status: N)"; a refused version with UnsupportedVersionError.
[[nodiscard]] QCoro::Task<QJsonObject> fetchUser(core::AppConfig config, QString accessToken);

// What a successful user fetch leaves behind, shared by the profile refresh and the splash
// screen's fetch: the user object without its secret members under "user_data", its app account
// token (if any) in `secureStorage`, the time under "user_data_fetched_at". Each value is
// written only while `session` is current: a fetch that a sign-out overtook stores nothing more.
[[nodiscard]] QCoro::Task<> storeFetchedUser(QJsonObject user, storage::PreferencesStore *preferences,
                                             qint64 nowMilliseconds, core::SessionTicket session,
                                             storage::SecureStorageService secureStorage);

} // namespace profile
