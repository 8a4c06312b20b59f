/*
 * Keeps text entries in one sealed file, using static coroutines that hold a QPointer rather than
 * this, because the store can be deleted while they are suspended. Reads and changes first take a
 * turn from the queue and keep it until they end, so one change's load, edit and rewrite cannot
 * interleave with another operation. Loading takes the key tag from the file header, gets that key
 * from the cache or the key provider, then decrypts. Code that needs the store again after an
 * await must call throwIfGone first.
 */
#include "plugins/secure_storage/encrypted_store.h"

#include "plugins/secure_storage/owner_only_file.h"
#include "plugins/secure_storage/store_error.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sodium.h>

namespace plugins {

namespace {

// sodium_init returns 1 when the library is already initialised, so calling this on each load is
// fine and only a negative result is a failure.
void ensureSodium()
{
    if (sodium_init() < 0) {
        throw StoreError(QStringLiteral("the cryptography library could not start"));
    }
}

QString directoryOf(const SecureStorageSettings &settings)
{
    return settings.directory.isEmpty() ? EncryptedStore::defaultDirectory() : settings.directory;
}

} // namespace

// Members initialise in the header's declaration order: m_directory must be set before settings is
// moved into m_keys, and both file paths are built from it.
EncryptedStore::EncryptedStore(SecureStorageSettings settings, QObject *parent)
    : QObject(parent),
      m_directory(directoryOf(settings)),
      m_storeFilePath(m_directory + QStringLiteral("/secure_store.bin")),
      m_keyFilePath(m_directory + QStringLiteral("/secure_store.key")),
      m_keys(std::move(settings), m_keyFilePath)
{
}

QString EncryptedStore::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/secure_storage");
}

QCoro::Task<std::optional<QString>> EncryptedStore::read(QString key)
{
    const QPointer<EncryptedStore> self(this);
    const StoreEntries entries = co_await readEntries(self);
    const auto found = entries.constFind(key);
    if (found == entries.constEnd()) {
        co_return std::nullopt;
    }
    co_return found.value();
}

QCoro::Task<StoreEntries> EncryptedStore::readAll() { return readEntries(QPointer<EncryptedStore>(this)); }

QCoro::Task<> EncryptedStore::write(QString key, QString value)
{
    return change(QPointer<EncryptedStore>(this), std::move(key), std::move(value));
}

QCoro::Task<> EncryptedStore::remove(QString key)
{
    return change(QPointer<EncryptedStore>(this), std::move(key), std::nullopt);
}

void EncryptedStore::throwIfGone(const QPointer<EncryptedStore> &self)
{
    if (!self) {
        throw StoreError(QStringLiteral("the encrypted store was closed"));
    }
}

QCoro::Task<StoreEntries> EncryptedStore::readEntries(QPointer<EncryptedStore> self)
{
    throwIfGone(self);
    const OperationQueue::Turn turn = co_await self->m_queue.nextTurn();
    throwIfGone(self);
    const Loaded loaded = co_await load(self);
    co_return loaded.entries;
}

// Serves both write and remove: a value inserts or replaces the entry, nullopt removes it.
QCoro::Task<> EncryptedStore::change(QPointer<EncryptedStore> self, QString key, std::optional<QString> value)
{
    throwIfGone(self);
    const OperationQueue::Turn turn = co_await self->m_queue.nextTurn();
    throwIfGone(self);
    Loaded loaded;
    bool unreadable = false;
    try {
        loaded = co_await load(self);
    } catch (const StoreUnreadableError &) {
        // Only an unreadable store is replaced; another error leaves change() here, with the store
        // file still in its place.
        unreadable = true;
    }
    throwIfGone(self);
    if (unreadable) {
        moveAside(self->m_storeFilePath);
    }
    // Removing an absent key neither writes nor asks for a new key. After an unreadable file was
    // moved aside the entries are empty too, so a remove then ends here without a new store file.
    if (!value && !loaded.entries.contains(key)) {
        co_return;
    }
    if (!loaded.key) {
        loaded.key = co_await self->m_keys.keyForNewStore();
        throwIfGone(self);
        // Choosing the key of a new store counts as this process's keyring attempt, so a KeyFile
        // key received here is not exchanged in the next step.
        self->m_keyringTried = true;
        self->m_cachedKey = loaded.key;
    }
    bool movedToKeyring = false;
    if (loaded.key->tag == KeyTag::KeyFile && !self->m_keyringTried) {
        // Once per process, so a keyring that is simply not there costs one quick failure.
        self->m_keyringTried = true;
        if (std::optional<TaggedKey> keyringKey = co_await self->m_keys.keyringKeyInsteadOfKeyFile()) {
            throwIfGone(self);
            loaded.key = keyringKey;
            self->m_cachedKey = keyringKey;
            movedToKeyring = true;
        }
        throwIfGone(self);
    }
    if (value) {
        loaded.entries.insert(key, *value);
    } else {
        loaded.entries.remove(key);
    }
    writeOwnerOnlyFileAtomically(self->m_storeFilePath, sealEntries(loaded.entries, loaded.key->key, loaded.key->tag));
    // The key file goes last: if the write above throws, the old store file is still sealed with
    // that key and could not be opened without it.
    if (movedToKeyring) {
        QFile::remove(self->m_keyFilePath);
    }
}

QCoro::Task<EncryptedStore::Loaded> EncryptedStore::load(QPointer<EncryptedStore> self)
{
    ensureSodium();
    ensureOwnerOnlyDirectory(self->m_directory);
    if (!QFileInfo::exists(self->m_storeFilePath)) {
        co_return Loaded{};
    }
    const QByteArray file = readOwnerOnlyFile(self->m_storeFilePath);
    const std::optional<KeyTag> tag = keyTagOf(file);
    if (!tag) {
        throw StoreUnreadableError(QStringLiteral("the encrypted store file is damaged"));
    }
    TaggedKey key = co_await keyForTag(self, *tag);
    // Braced initialisers run left to right, so openEntries uses the key before it is moved.
    co_return Loaded{.entries = openEntries(file, key.key), .key = std::move(key)};
}

// The cached key counts only if its tag matches the file's. When a move to the keyring fails at
// the write, the cache holds a Keyring key while the file still says KeyFile, and the file's own
// key is fetched again.
QCoro::Task<TaggedKey> EncryptedStore::keyForTag(QPointer<EncryptedStore> self, KeyTag tag)
{
    // Copies on purpose: QCoro moves from an lvalue handed to co_return, which would empty the cache.
    if (self->m_cachedKey && self->m_cachedKey->tag == tag) {
        co_return TaggedKey(*self->m_cachedKey);
    }
    std::optional<SecretKey> key = co_await self->m_keys.existingKey(tag);
    throwIfGone(self);
    if (!key) {
        throw StoreUnreadableError(QStringLiteral("the key that sealed the encrypted store is gone"));
    }
    self->m_cachedKey = TaggedKey{tag, *key};
    co_return TaggedKey(*self->m_cachedKey);
}

} // namespace plugins
