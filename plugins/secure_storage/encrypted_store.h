#pragma once

#include "plugins/secure_storage/operation_queue.h"
#include "plugins/secure_storage/sealed_entries.h"
#include "plugins/secure_storage/secure_storage_settings.h"
#include "plugins/secure_storage/store_key_provider.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

namespace plugins {

// The per-user encrypted key-value store: one owner-only file of entries sealed with a per-user
// key (see StoreKeyProvider). Every change rewrites the file atomically. Operations run one at a
// time, in the order they were asked for, and throw StoreError when they fail.
//
// A file that cannot be decrypted makes reads fail; it is never deleted. The next change moves
// it aside (same folder, ".unreadable-" and a time stamp appended) and starts a new store.
class EncryptedStore final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EncryptedStore)
public:
    explicit EncryptedStore(SecureStorageSettings settings, QObject *parent = nullptr);

    [[nodiscard]] QCoro::Task<std::optional<QString>> read(QString key);
    [[nodiscard]] QCoro::Task<StoreEntries> readAll();
    [[nodiscard]] QCoro::Task<> write(QString key, QString value);
    [[nodiscard]] QCoro::Task<> remove(QString key);

    // The folder used when the settings name none.
    [[nodiscard]] static QString defaultDirectory();

private:
    struct Loaded {
        StoreEntries entries;
        std::optional<TaggedKey> key; // nothing: no usable store yet
    };

    static QCoro::Task<StoreEntries> readEntries(QPointer<EncryptedStore> self);
    static QCoro::Task<> change(QPointer<EncryptedStore> self, QString key, std::optional<QString> value);
    // The current entries with their key; throws StoreUnreadableError for a file it cannot open.
    static QCoro::Task<Loaded> load(QPointer<EncryptedStore> self);
    static QCoro::Task<TaggedKey> keyForTag(QPointer<EncryptedStore> self, KeyTag tag);
    static void throwIfGone(const QPointer<EncryptedStore> &self);

    QString m_directory;
    QString m_storeFilePath;
    QString m_keyFilePath;
    StoreKeyProvider m_keys;
    OperationQueue m_queue;
    std::optional<TaggedKey> m_cachedKey;
    bool m_keyringTried = false; // whether this process asked the keyring for the store's key
};

} // namespace plugins
