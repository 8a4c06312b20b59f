#pragma once

#include "engine/parse_result.h"
#include "plugins/secure_storage/keyring.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace plugins {

// Where the encrypted store keeps its key.
enum class StoreKeySource {
    // The system keyring when one answers in time, otherwise a per-user key file.
    KeyringOrKeyFile,
    // Always the key file (machines without a keyring, a profile of its own, tests).
    KeyFile,
};

struct SecureStorageSettings {
    // The folder of the store and key files; empty means the per-user application data folder.
    QString directory;
    StoreKeySource keySource = StoreKeySource::KeyringOrKeyFile;
    // How long a keyring may take to answer before the key file is used instead.
    std::chrono::milliseconds keyringTimeout{3000};
    // The keyring entry that holds the key.
    QString keyringService = QStringLiteral("Zembrel VPN");
    QString keyringKey = QStringLiteral("secure-store-key");
    // The keyring to use; nothing means the system keyring. Tests put a fake here.
    std::shared_ptr<Keyring> keyring{};
};

// Reads the store's options from a command line and ignores every other argument:
//   --secure-store-dir=DIR        keep the store and its key file in DIR (made absolute) instead
//                                 of the per-user application data folder; demos and tests use it
//                                 to keep a profile of their own, so its key is the key file in
//                                 DIR: the keyring entry belongs to the installed client's store
//   --secure-store-key=file|keyring   where the key lives: the key file beside the store, or the
//                                 system keyring when one answers (the default without a folder)
// An option without its value, with an unknown value, or given twice, is an error.
[[nodiscard]] engine::ParseResult<SecureStorageSettings> parseSecureStorageArguments(const QStringList &arguments);

} // namespace plugins
