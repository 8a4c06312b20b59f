#pragma once

#include "app/storage/secure_store.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace storage {

class PreferencesStore;

// The only way the app reaches its secrets (the access token, the account's app token, the
// install device id). No operation throws: failures are logged and read as "nothing", so a
// failing store looks like an empty one. Copies are cheap; a call stays valid when the copy that
// made it is gone. Errors are redacted before they reach a log line.
class SecureStorageService final {
public:
    using OpenPreferences = std::function<QCoro::Task<PreferencesStore *>()>;

    explicit SecureStorageService(SecureStore store);
    // The store among the graph's plug-ins.
    explicit SecureStorageService(core::StateGraph &graph);

    [[nodiscard]] QCoro::Task<std::optional<QString>> secureRead(QString key) const;
    // secureRead, with an empty text read as nothing.
    [[nodiscard]] QCoro::Task<std::optional<QString>> secureReadNonEmpty(QString key) const;
    [[nodiscard]] QCoro::Task<std::optional<QString>> getAccessToken() const;
    [[nodiscard]] QCoro::Task<std::optional<QString>> getAppAccountToken() const;

    [[nodiscard]] QCoro::Task<> secureWrite(QString key, QString value) const;
    // Stores both tokens; an empty app account token removes a stored one, which belonged to an
    // earlier sign-in.
    [[nodiscard]] QCoro::Task<> saveTokens(QString accessToken, QString appAccountToken) const;
    [[nodiscard]] QCoro::Task<> deleteTokens() const;

    // Start-up migration: moves the tokens older versions kept in the preferences into the store
    // (once), and at every start purges secret leftovers from the preferences and the store. A
    // store that is missing or failing only keeps the tokens it could not take for the next start;
    // the other leftovers go all the same.
    [[nodiscard]] QCoro::Task<> migrateSecureStorage(OpenPreferences openPreferences = defaultOpenPreferences()) const;
    [[nodiscard]] QCoro::Task<> clearLegacyWireGuardConfigs() const;
    // Removes secret entries from the cached user record; throws what the preferences throw.
    [[nodiscard]] QCoro::Task<> scrubStoredUserData(PreferencesStore *preferences) const;

    [[nodiscard]] const SecureStore &store() const { return m_store; }

    [[nodiscard]] static OpenPreferences defaultOpenPreferences();

private:
    SecureStore m_store;
};

} // namespace storage
