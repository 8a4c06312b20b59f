#include "plugins/secure_storage/store_key_provider.h"

#include "plugins/secure_storage/keyring_secret.h"
#include "plugins/secure_storage/owner_only_file.h"
#include "plugins/secure_storage/store_error.h"

#include <QFileInfo>

namespace plugins {

StoreKeyProvider::StoreKeyProvider(SecureStorageSettings settings, QString keyFilePath)
    : m_settings(std::move(settings)), m_keyFilePath(std::move(keyFilePath))
{
}

std::optional<SecretKey> StoreKeyProvider::keyFromFile() const
{
    if (!QFileInfo::exists(m_keyFilePath)) {
        return std::nullopt;
    }
    std::optional<SecretKey> key = SecretKey::fromBytes(readOwnerOnlyFile(m_keyFilePath));
    if (!key) {
        throw StoreUnreadableError(QStringLiteral("the key file %1 does not hold a key").arg(m_keyFilePath));
    }
    return key;
}

SecretKey StoreKeyProvider::keyFileKey() const
{
    try {
        if (std::optional<SecretKey> existing = keyFromFile()) {
            return *existing;
        }
    } catch (const StoreUnreadableError &) {
        // A key file without a key protects nothing; keep it for inspection, make a new one.
        moveAside(m_keyFilePath);
    }
    SecretKey created = SecretKey::generate();
    createOwnerOnlyFile(m_keyFilePath, created.toBytes());
    return created;
}

QCoro::Task<std::optional<SecretKey>> StoreKeyProvider::existingKey(KeyTag tag) const
{
    if (tag == KeyTag::KeyFile) {
        co_return keyFromFile();
    }
    const KeyringRead read =
        co_await readKeyringSecret({m_settings.keyringService, m_settings.keyringKey}, m_settings.keyringTimeout);
    switch (read.answer) {
    case KeyringAnswer::Found:
        if (std::optional<SecretKey> key = SecretKey::fromBytes(QByteArray::fromBase64(read.secret))) {
            co_return key;
        }
        co_return std::nullopt;
    case KeyringAnswer::NotFound:
        co_return std::nullopt;
    case KeyringAnswer::Stored:
    case KeyringAnswer::NoAnswer:
        break;
    }
    throw StoreError(QStringLiteral("the system keyring that holds the store's key did not answer"));
}

QCoro::Task<TaggedKey> StoreKeyProvider::keyForNewStore() const
{
    // Copied first: the provider may be gone when the keyring answers.
    const SecureStorageSettings settings = m_settings;
    const QString keyFilePath = m_keyFilePath;
    if (settings.keySource == StoreKeySource::KeyringOrKeyFile) {
        const KeyringEntry entry{settings.keyringService, settings.keyringKey};
        const KeyringRead read = co_await readKeyringSecret(entry, settings.keyringTimeout);
        if (read.answer == KeyringAnswer::Found) {
            if (std::optional<SecretKey> key = SecretKey::fromBytes(QByteArray::fromBase64(read.secret))) {
                co_return TaggedKey{KeyTag::Keyring, *key};
            }
        }
        if (read.answer == KeyringAnswer::Found || read.answer == KeyringAnswer::NotFound) {
            SecretKey created = SecretKey::generate();
            if (co_await writeKeyringSecret(entry, created.toBytes().toBase64(), settings.keyringTimeout)
                == KeyringAnswer::Stored) {
                co_return TaggedKey{KeyTag::Keyring, created};
            }
        }
    }
    co_return TaggedKey{KeyTag::KeyFile, StoreKeyProvider(settings, keyFilePath).keyFileKey()};
}

} // namespace plugins
