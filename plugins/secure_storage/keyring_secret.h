#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>

namespace plugins {

// One entry of the system keyring (Secret Service, KWallet, the Windows credential store or the
// macOS keychain), reached through QtKeychain. Without a keyring daemon, or when it does not
// answer within the time given, the result says so instead of waiting on.
struct KeyringEntry {
    QString service;
    QString key;
};

enum class KeyringAnswer {
    Found,
    NotFound,
    Stored,
    NoAnswer, // no keyring, an error, or no answer in time
};

struct KeyringRead {
    KeyringAnswer answer = KeyringAnswer::NoAnswer;
    QByteArray secret; // only with Found
};

[[nodiscard]] QCoro::Task<KeyringRead> readKeyringSecret(KeyringEntry entry, std::chrono::milliseconds timeout);

// Stored or NoAnswer.
[[nodiscard]] QCoro::Task<KeyringAnswer> writeKeyringSecret(KeyringEntry entry, QByteArray secret,
                                                            std::chrono::milliseconds timeout);

} // namespace plugins
