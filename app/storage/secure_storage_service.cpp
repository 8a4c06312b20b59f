#include "app/storage/secure_storage_service.h"

#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSet>

namespace storage {

namespace {

const QString kAccessToken = QStringLiteral("access_token");
const QString kAppAccountToken = QStringLiteral("app_account_token");
const QString kWireGuardConfigPrefix = QStringLiteral("wg_config_");

void log(const QString &text) { logSink(QStringLiteral("SecureStorageService: ") + text); }

// A store whose keyring failed keeps failing with the same text, and tokens are read before every
// request: each distinct failure line is logged once per process, not once per call.
void logFailureOnce(const QString &text)
{
    static QSet<QString> logged;
    if (!logged.contains(text)) {
        logged.insert(text);
        log(text);
    }
}

QCoro::Task<std::optional<QString>> readLogged(SecureStore store, QString key)
{
    try {
        co_return co_await store.read(key);
    } catch (const std::exception &error) {
        logFailureOnce(QStringLiteral("read \"%1\" failed: %2").arg(key, core::loggableErrorText(error)));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> readNonEmpty(SecureStore store, QString key)
{
    std::optional<QString> value = co_await readLogged(std::move(store), std::move(key));
    if (value && value->isEmpty()) {
        co_return std::nullopt;
    }
    co_return value;
}

QCoro::Task<> writeLogged(SecureStore store, QString key, QString value)
{
    try {
        co_await store.write(key, std::move(value));
    } catch (const std::exception &error) {
        logFailureOnce(QStringLiteral("write \"%1\" failed: %2").arg(key, core::loggableErrorText(error)));
    }
}

// The two tokens belong to one sign-in: without an app token of its own, the new session must not
// send an earlier one's with its configuration requests, so a stored one goes.
QCoro::Task<> saveBoth(SecureStorageService service, QString accessToken, QString appAccountToken)
{
    co_await service.secureWrite(kAccessToken, std::move(accessToken));
    if (!appAccountToken.isEmpty()) {
        co_await service.secureWrite(kAppAccountToken, std::move(appAccountToken));
        co_return;
    }
    try {
        co_await service.store().remove(kAppAccountToken);
    } catch (const std::exception &error) {
        logFailureOnce(
            QStringLiteral("delete \"%1\" failed: %2").arg(kAppAccountToken, core::loggableErrorText(error)));
    }
}

QCoro::Task<> deleteBoth(SecureStore store)
{
    try {
        co_await store.remove(kAccessToken);
        co_await store.remove(kAppAccountToken);
    } catch (const std::exception &error) {
        logSink(QStringLiteral("Error deleting tokens from secure storage: ") + core::loggableErrorText(error));
    }
}

QCoro::Task<> clearWireGuardConfigs(SecureStore store)
{
    try {
        const QMap<QString, QString> entries = co_await store.readAll();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            if (it.key().startsWith(kWireGuardConfigPrefix, Qt::CaseSensitive)) {
                co_await store.remove(it.key());
            }
        }
    } catch (const std::exception &error) {
        log(QStringLiteral("clearing legacy WireGuard configs failed: ") + core::loggableErrorText(error));
    }
}

bool mentionsSecretKey(const QString &text)
{
    for (const QString &name : core::userDataSecretKeys()) {
        if (text.contains(QLatin1Char('"') + name + QLatin1Char('"'))) {
            return true;
        }
    }
    return false;
}

// Values older versions wrote may carry another type; such a value counts as absent.
QString legacyText(const PreferencesStore &preferences, const char *key)
{
    try {
        return preferences.getString(QLatin1String(key)).value_or(QString());
    } catch (const PreferencesError &) {
        return {};
    }
}

bool isMigrated(const PreferencesStore &preferences)
{
    try {
        return preferences.getBool(QLatin1String(keys::kSecureStorageMigratedV1)) == true;
    } catch (const PreferencesError &) {
        return false;
    }
}

void throwIfGone(const QPointer<PreferencesStore> &preferences)
{
    if (!preferences) {
        throw std::runtime_error("the preferences store is gone");
    }
}

QCoro::Task<> scrub(QPointer<PreferencesStore> preferences)
{
    throwIfGone(preferences);
    const QString key = QLatin1String(keys::kUserData);
    // A record of another type is not one older versions wrote; it is left alone.
    const QString text = legacyText(*preferences, keys::kUserData);
    if (text.isEmpty() || !mentionsSecretKey(text)) {
        co_return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (document.isNull()) {
        co_await preferences->remove(key);
        co_return;
    }
    const QJsonValue stripped =
        core::stripSecretKeys(document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array()));
    const QJsonDocument cleaned =
        stripped.isObject() ? QJsonDocument(stripped.toObject()) : QJsonDocument(stripped.toArray());
    co_await preferences->setString(key, QString::fromUtf8(cleaned.toJson(QJsonDocument::Compact)));
}

// Copies a legacy token unless the store already holds one; throws when the store cannot take it.
QCoro::Task<> copyUnlessStored(SecureStorageService service, QString key, QString legacyValue)
{
    const std::optional<QString> stored = co_await service.secureRead(key);
    if (!stored || stored->isEmpty()) {
        co_await service.store().write(key, std::move(legacyValue));
    }
}

// The one-time move of the tokens older versions kept in the preferences. Throws when the store
// is missing or refuses them: the flag stays unset and the tokens stay where they are, so the
// next start with a working store moves them instead of losing the sign-in.
QCoro::Task<> moveLegacyTokens(SecureStorageService service, QPointer<PreferencesStore> preferences)
{
    if (!service.store().isAvailable()) {
        throw std::runtime_error("the encrypted store is not available");
    }
    throwIfGone(preferences);
    if (isMigrated(*preferences)) {
        co_return;
    }
    // No sign-out here, though a first start without a legacy sign-in begins signed out: the flag
    // alone cannot tell a first start, because a damaged preferences file is moved aside and
    // takes the flag with it. A store that holds entries has been used by this version, so its
    // session stays; an empty one has nothing to sign out.
    const QString legacyAccess = legacyText(*preferences, keys::kLegacyAccessToken);
    const QString legacyAppAccount = legacyText(*preferences, keys::kLegacyAppAccountToken);
    if (!legacyAccess.isEmpty()) {
        co_await copyUnlessStored(service, kAccessToken, legacyAccess);
        if (!legacyAppAccount.isEmpty()) {
            co_await copyUnlessStored(service, kAppAccountToken, legacyAppAccount);
        }
    }
    throwIfGone(preferences);
    co_await preferences->setBool(QLatin1String(keys::kSecureStorageMigratedV1), true);
}

bool isLegacyToken(const char *key)
{
    return qstrcmp(key, keys::kLegacyAccessToken) == 0 || qstrcmp(key, keys::kLegacyAppAccountToken) == 0;
}

QCoro::Task<> migrate(SecureStorageService service, SecureStorageService::OpenPreferences openPreferences)
{
    QPointer<PreferencesStore> preferences(co_await openPreferences());
    throwIfGone(preferences);
    // Whatever the store does, the secrets that are never moved (a password, a refresh token, a
    // WireGuard private key) and the secret members of the cached user record go at every start;
    // only tokens still waiting for a working store stay.
    bool tokensMoved = true;
    try {
        co_await moveLegacyTokens(service, preferences);
    } catch (const std::exception &error) {
        tokensMoved = false;
        log(QStringLiteral("migration failed: ") + core::loggableErrorText(error));
    }
    for (const char *legacyKey : {keys::kLegacyAccessToken, keys::kLegacyAppAccountToken, keys::kLegacyRefreshToken,
                                  keys::kLegacyPassword, keys::kLegacyWireguardConfig}) {
        throwIfGone(preferences);
        if ((tokensMoved || !isLegacyToken(legacyKey)) && preferences->contains(QLatin1String(legacyKey))) {
            co_await preferences->remove(QLatin1String(legacyKey));
        }
    }
    if (service.store().isAvailable()) {
        co_await service.clearLegacyWireGuardConfigs();
    }
    throwIfGone(preferences);
    co_await service.scrubStoredUserData(preferences);
}

QCoro::Task<> migrateLogged(SecureStorageService service, SecureStorageService::OpenPreferences openPreferences)
{
    try {
        co_await migrate(std::move(service), std::move(openPreferences));
    } catch (const std::exception &error) {
        log(QStringLiteral("migration failed: ") + core::loggableErrorText(error));
    } catch (...) {
        log(QStringLiteral("migration failed: unknown error"));
    }
}

} // namespace

SecureStorageService::SecureStorageService(SecureStore store) : m_store(std::move(store)) {}

SecureStorageService::SecureStorageService(core::StateGraph &graph) : SecureStorageService(SecureStore::of(graph)) {}

SecureStorageService::OpenPreferences SecureStorageService::defaultOpenPreferences()
{
    return [] { return PreferencesStore::open(); };
}

QCoro::Task<std::optional<QString>> SecureStorageService::secureRead(QString key) const
{
    return readLogged(m_store, std::move(key));
}

QCoro::Task<std::optional<QString>> SecureStorageService::secureReadNonEmpty(QString key) const
{
    return readNonEmpty(m_store, std::move(key));
}

QCoro::Task<std::optional<QString>> SecureStorageService::getAccessToken() const
{
    return secureReadNonEmpty(kAccessToken);
}

QCoro::Task<std::optional<QString>> SecureStorageService::getAppAccountToken() const
{
    return secureReadNonEmpty(kAppAccountToken);
}

QCoro::Task<> SecureStorageService::secureWrite(QString key, QString value) const
{
    return writeLogged(m_store, std::move(key), std::move(value));
}

QCoro::Task<> SecureStorageService::saveTokens(QString accessToken, QString appAccountToken) const
{
    return saveBoth(*this, std::move(accessToken), std::move(appAccountToken));
}

QCoro::Task<> SecureStorageService::deleteTokens() const { return deleteBoth(m_store); }

QCoro::Task<> SecureStorageService::migrateSecureStorage(OpenPreferences openPreferences) const
{
    return migrateLogged(*this, std::move(openPreferences));
}

QCoro::Task<> SecureStorageService::clearLegacyWireGuardConfigs() const { return clearWireGuardConfigs(m_store); }

QCoro::Task<> SecureStorageService::scrubStoredUserData(PreferencesStore *preferences) const
{
    return scrub(QPointer<PreferencesStore>(preferences));
}

} // namespace storage
