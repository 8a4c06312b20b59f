#pragma once

#include <QByteArray>

#include <sodium.h>

#include <array>
#include <optional>

namespace plugins {

// The 256-bit key of the encrypted store; wiped from memory when it goes away.
class SecretKey final {
public:
    static constexpr std::size_t kSize = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;

    ~SecretKey();
    SecretKey(const SecretKey &other) = default;
    SecretKey &operator=(const SecretKey &other) = default;

    [[nodiscard]] static SecretKey generate();
    // Nothing unless `bytes` holds exactly kSize bytes.
    [[nodiscard]] static std::optional<SecretKey> fromBytes(const QByteArray &bytes);

    [[nodiscard]] const unsigned char *data() const { return m_bytes.data(); }
    [[nodiscard]] QByteArray toBytes() const;

private:
    SecretKey() = default;

    std::array<unsigned char, kSize> m_bytes{};
};

} // namespace plugins
