#pragma once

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
// takes its key from the keyring when the settings allow it and a keyring answers in time, and
// otherwise from the owner-only key file beside the store.
class StoreKeyProvider final {
public:
    StoreKeyProvider(SecureStorageSettings settings, QString keyFilePath);

    // The key kept under `tag`; nothing when it no longer exists. Throws StoreError when the
    // keyring does not answer, or the key file cannot be read.
    [[nodiscard]] QCoro::Task<std::optional<SecretKey>> existingKey(KeyTag tag) const;

    // A key for a new store file, created where none exists yet.
    [[nodiscard]] QCoro::Task<TaggedKey> keyForNewStore() const;

private:
    [[nodiscard]] std::optional<SecretKey> keyFromFile() const;
    [[nodiscard]] SecretKey keyFileKey() const;

    SecureStorageSettings m_settings;
    QString m_keyFilePath;
};

} // namespace plugins
