#pragma once

#include "plugins/secure_storage/keyring_session.h"
#include "plugins/secure_storage/sealed_entries.h"
#include "plugins/secure_storage/secret_key.h"
#include "plugins/secure_storage/secure_storage_settings.h"

#include <QCoroTask>

#include <optional>

namespace plugins {

struct TaggedKey {
    KeyTag tag;
    SecretKey key;
};

// Finds the key of the encrypted store. A store file names where its key lives; a new store
// takes its key from the keyring when the settings allow it and a keyring answers, and otherwise
// from the owner-only key file beside the store.
//
// A key that lives in the keyring is never replaced: a keyring that fails (locked, hanging, an
// error) makes the store's operations fail, and that failure is remembered for the process, so
// later calls fail at once with the same text. The store stays readable for when the keyring
// answers again.
class StoreKeyProvider final {
public:
    StoreKeyProvider(SecureStorageSettings settings, QString keyFilePath);

    // The key kept under `tag`; nothing when it no longer exists. Throws StoreError when the
    // keyring fails, or the key file cannot be read.
    [[nodiscard]] QCoro::Task<std::optional<SecretKey>> existingKey(KeyTag tag) const;

    // A key for a new store file, created where none exists yet.
    [[nodiscard]] QCoro::Task<TaggedKey> keyForNewStore() const;

    // A keyring key for a store whose key is in the key file, where the settings prefer the
    // keyring and it answers now: a keyring that was slow at the first write is not given up
    // for good. Nothing otherwise.
    [[nodiscard]] QCoro::Task<std::optional<TaggedKey>> keyringKeyInsteadOfKeyFile() const;

private:
    StoreKeySource m_keySource;
    QString m_keyFilePath;
    KeyringSession m_keyring;
};

} // namespace plugins
