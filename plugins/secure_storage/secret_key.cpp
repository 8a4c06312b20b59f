/*
 * Creates, imports and exports the store's key, with each SecretKey wiping its own bytes on
 * destruction.
 */
#include "plugins/secure_storage/secret_key.h"

#include <cstring>

namespace plugins {

SecretKey::~SecretKey() { sodium_memzero(m_bytes.data(), m_bytes.size()); }

SecretKey SecretKey::generate()
{
    SecretKey key;
    crypto_aead_xchacha20poly1305_ietf_keygen(key.m_bytes.data());
    return key;
}

// The length check keeps memcpy within both buffers. The local key is wiped on return, after its
// copy into the optional.
std::optional<SecretKey> SecretKey::fromBytes(const QByteArray &bytes)
{
    if (static_cast<std::size_t>(bytes.size()) != kSize) {
        return std::nullopt;
    }
    SecretKey key;
    std::memcpy(key.m_bytes.data(), bytes.constData(), kSize);
    return key;
}

QByteArray SecretKey::toBytes() const
{
    return QByteArray(reinterpret_cast<const char *>(m_bytes.data()), static_cast<qsizetype>(kSize));
}

} // namespace plugins
