#pragma once

#include "plugins/secure_storage/secret_key.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace plugins {

using StoreEntries = QMap<QString, QString>;

// Which key sealed a store file; kept in clear in the file so the right key is fetched.
enum class KeyTag : char {
    Keyring = 'K',
    KeyFile = 'F',
};

// The store file: "ZSS1", the key tag, a random nonce, then the entries as JSON encrypted and
// authenticated with XChaCha20-Poly1305 (the header is authenticated too).
[[nodiscard]] QByteArray sealEntries(const StoreEntries &entries, const SecretKey &key, KeyTag tag);

// The key tag of a store file; nothing when the file does not start like one.
[[nodiscard]] std::optional<KeyTag> keyTagOf(const QByteArray &file);

// The entries of a store file. Throws StoreUnreadableError when the file was changed, damaged or
// sealed with another key: it never yields data it cannot authenticate.
[[nodiscard]] StoreEntries openEntries(const QByteArray &file, const SecretKey &key);

// The entries in the JSON text a store file decrypts to. Throws StoreUnreadableError when it is
// not an entry list.
[[nodiscard]] StoreEntries entriesFromJson(const QByteArray &plain);

} // namespace plugins
