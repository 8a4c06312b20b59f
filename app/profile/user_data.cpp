/*
 * Loads the user object from the backend and persists it in two stores. fetchUser turns each
 * failing status into an exception, so a caller that goes on to storeFetchedUser does so with the
 * object of a 200 answer. Storing suspends at each write, and a sign-out can happen meanwhile,
 * hence the repeated session checks.
 */
#include "app/profile/user_data.h"

#include "app/backend/backend_api.h"
#include "app/backend/backend_errors.h"
#include "app/backend/http_client.h"
#include "app/backend/json_answer.h"
#include "app/core/json_text.h"
#include "app/core/secret_redaction.h"
#include "app/profile/sign_in_answer.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"
#include "app/storage/secure_storage_service.h"

#include <QJsonDocument>

namespace profile {

QCoro::Task<QJsonObject> fetchUser(core::AppConfig config, QString accessToken)
{
    QCoro::Task<backend::HttpResponse> sending = backend::http::fetch(
        backend::endpointRequest(config, backend::endpoints::kUser, backend::authHeaders(config, accessToken)));
    const backend::HttpResponse response = co_await std::move(sending);
    // Runs before the status checks, so a refused version surfaces as its own error, not as a
    // generic status message.
    backend::throwIfUnsupportedVersion(response.statusCode, backend::bodyTextOrEmpty(response));
    if (response.statusCode == 200) {
        co_return backend::asJsonObject(
            backend::asJsonObject(backend::decodeJsonBody(response)).value(QLatin1String("user")));
    }
    if (response.statusCode == 401) {
        throw backend::ApiMessageError(QStringLiteral("401 Unauthenticated"));
    }
    throw backend::ApiMessageError(QStringLiteral("Failed to load user data (Status: %1)").arg(response.statusCode));
}

// The coroutine owns its by-value arguments, but `preferences` is a plain pointer and must outlive
// every suspension.
QCoro::Task<> storeFetchedUser(QJsonObject user, storage::PreferencesStore *preferences, qint64 nowMilliseconds,
                               core::SessionTicket session, storage::SecureStorageService secureStorage)
{
    if (!session.isCurrent()) {
        co_return;
    }
    const QJsonObject stripped = core::stripSecretKeys(user).toObject();
    co_await preferences->setString(QLatin1String(storage::keys::kUserData),
                                    QString::fromUtf8(QJsonDocument(stripped).toJson(QJsonDocument::Compact)));
    // Read from the unstripped `user`, since `stripped` may lack the token. A null snake-case
    // value also falls back to the camel-case key.
    QJsonValue appToken = user.value(QLatin1String("app_account_token"));
    if (appToken.isUndefined() || appToken.isNull()) {
        appToken = user.value(QLatin1String("appAccountToken"));
    }
    const QString appAccountToken = core::jsonText(appToken);
    if (!appAccountToken.isEmpty() && session.isCurrent()) {
        co_await secureStorage.secureWrite(QStringLiteral("app_account_token"), appAccountToken);
    }
    // The time goes last: a sign-out during the earlier writes leaves no new fetch time behind.
    if (session.isCurrent()) {
        co_await preferences->setInt(QLatin1String(storage::keys::kUserDataFetchedAt), nowMilliseconds);
    }
}

} // namespace profile
