#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace plugins {

// One entry of a keyring: the service it belongs to and its name there.
struct KeyringEntry {
    QString service;
    QString key;
};

enum class KeyringAnswer {
    Found,
    NotFound,
    Stored,
    Failed, // no keyring, a locked one, an error, or no answer in time
};

struct KeyringReply {
    KeyringAnswer answer = KeyringAnswer::Failed;
    QByteArray secret; // only with Found
    QString failure;   // only with Failed: why, in plain words
};

// A keyring that keeps secrets for the user (the system one, or a fake in tests). Calls never
// throw and never wait without limit: a keyring that cannot answer says Failed.
class Keyring {
public:
    Keyring() = default;
    virtual ~Keyring() = default;
    Keyring(const Keyring &) = delete;
    Keyring &operator=(const Keyring &) = delete;

    // Found with the secret, NotFound, or Failed.
    [[nodiscard]] virtual QCoro::Task<KeyringReply> read(KeyringEntry entry) = 0;
    // Stored or Failed.
    [[nodiscard]] virtual QCoro::Task<KeyringReply> write(KeyringEntry entry, QByteArray secret) = 0;
};

} // namespace plugins
