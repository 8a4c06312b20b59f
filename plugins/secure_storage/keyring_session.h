#pragma once

#include "plugins/secure_storage/keyring.h"

#include <memory>
#include <optional>

namespace plugins {

// The keyring entry of one store, as the store uses it for the life of the process. The first
// failure is remembered: every later call fails at once with the same text instead of waiting
// for a locked or hanging keyring again. Copies share what they remember.
class KeyringSession final {
public:
    KeyringSession(std::shared_ptr<Keyring> keyring, KeyringEntry entry);

    [[nodiscard]] QCoro::Task<KeyringReply> read() const;
    [[nodiscard]] QCoro::Task<KeyringReply> write(QByteArray secret) const;

    struct State {
        std::shared_ptr<Keyring> keyring;
        KeyringEntry entry;
        std::optional<QString> failure;
    };

private:
    std::shared_ptr<State> m_state;
};

} // namespace plugins
