#include "plugins/secure_storage/store_key_provider.h"

#include "plugins/secure_storage/owner_only_file.h"
#include "plugins/secure_storage/store_error.h"
#include "plugins/secure_storage/system_keyring.h"

#include <QFileInfo>

namespace plugins {

namespace {

std::shared_ptr<Keyring> keyringOf(const SecureStorageSettings &settings)
{
    return settings.keyring ? settings.keyring : makeSystemKeyring(settings.keyringTimeout);
}

std::optional<SecretKey> keyIn(const KeyringReply &reply)
{
    return SecretKey::fromBytes(QByteArray::fromBase64(reply.secret));
}

QCoro::Task<std::optional<SecretKey>> keyringKey(KeyringSession keyring)
{
    const KeyringReply reply = co_await keyring.read();
    switch (reply.answer) {
    case KeyringAnswer::Found:
        // An entry that holds no key cannot open the store; it is left as it is.
        co_return keyIn(reply);
    case KeyringAnswer::NotFound:
        co_return std::nullopt;
    case KeyringAnswer::Stored:
    case KeyringAnswer::Failed:
        break;
    }
    throw StoreError(QStringLiteral("the system keyring that holds the store's key cannot be used: ") + reply.failure);
}

std::optional<SecretKey> keyFromFile(const QString &path)
{
    if (!QFileInfo::exists(path)) {
        return std::nullopt;
    }
    std::optional<SecretKey> key = SecretKey::fromBytes(readOwnerOnlyFile(path));
    if (!key) {
        throw StoreUnreadableError(QStringLiteral("the key file %1 does not hold a key").arg(path));
    }
    return key;
}

SecretKey keyFileKey(const QString &path)
{
    try {
        if (std::optional<SecretKey> existing = keyFromFile(path)) {
            return *existing;
        }
    } catch (const StoreUnreadableError &) {
        // A key file without a key protects nothing; keep it for inspection, make a new one.
        moveAside(path);
    }
    SecretKey created = SecretKey::generate();
    createOwnerOnlyFile(path, created.toBytes());
    return created;
}

// The keyring's key for a store: the entry's key, or a new entry when none exists yet. Nothing
// when the keyring fails or its entry holds no key.
QCoro::Task<std::optional<TaggedKey>> keyringKeyForStore(KeyringSession keyring)
{
    const KeyringReply read = co_await keyring.read();
    if (read.answer == KeyringAnswer::Found) {
        if (std::optional<SecretKey> key = keyIn(read)) {
            co_return TaggedKey{KeyTag::Keyring, *key};
        }
    }
    // Only an entry that does not exist is created; one that exists, whatever it holds, may
    // be the key of a store this process cannot see, and is never overwritten.
    if (read.answer == KeyringAnswer::NotFound) {
        SecretKey created = SecretKey::generate();
        const KeyringReply written = co_await keyring.write(created.toBytes().toBase64());
        if (written.answer == KeyringAnswer::Stored) {
            co_return TaggedKey{KeyTag::Keyring, created};
        }
    }
    co_return std::nullopt;
}

QCoro::Task<TaggedKey> newStoreKey(StoreKeySource source, KeyringSession keyring, QString keyFilePath)
{
    if (source == StoreKeySource::KeyringOrKeyFile) {
        if (std::optional<TaggedKey> key = co_await keyringKeyForStore(keyring)) {
            co_return *key;
        }
    }
    co_return TaggedKey{KeyTag::KeyFile, keyFileKey(keyFilePath)};
}

} // namespace

StoreKeyProvider::StoreKeyProvider(SecureStorageSettings settings, QString keyFilePath)
    : m_keySource(settings.keySource),
      m_keyFilePath(std::move(keyFilePath)),
      m_keyring(keyringOf(settings), KeyringEntry{settings.keyringService, settings.keyringKey})
{
}

QCoro::Task<std::optional<SecretKey>> StoreKeyProvider::existingKey(KeyTag tag) const
{
    if (tag == KeyTag::KeyFile) {
        co_return keyFromFile(m_keyFilePath);
    }
    co_return co_await keyringKey(m_keyring);
}

QCoro::Task<TaggedKey> StoreKeyProvider::keyForNewStore() const
{
    // Copies: the provider may be gone when the keyring answers.
    return newStoreKey(m_keySource, m_keyring, m_keyFilePath);
}

QCoro::Task<std::optional<TaggedKey>> StoreKeyProvider::keyringKeyInsteadOfKeyFile() const
{
    if (m_keySource != StoreKeySource::KeyringOrKeyFile) {
        co_return std::nullopt;
    }
    co_return co_await keyringKeyForStore(m_keyring);
}

} // namespace plugins
