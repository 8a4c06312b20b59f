/*
 * Converts between the entry map and the bytes of the store file. Sealing turns the map into
 * compact JSON and encrypts it behind a clear header and nonce; opening checks the header and
 * length, authenticates and decrypts, then parses the JSON. The clear key tag lets a caller use
 * keyTagOf() to pick the key before calling openEntries().
 */
#include "plugins/secure_storage/sealed_entries.h"

#include "plugins/secure_storage/store_error.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>

namespace plugins {

namespace {

constexpr char kMagic[] = {'Z', 'S', 'S', '1'};
constexpr qsizetype kMagicSize = sizeof(kMagic);
constexpr qsizetype kHeaderSize = kMagicSize + 1;
constexpr qsizetype kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr qsizetype kTagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;

const unsigned char *bytesOf(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

unsigned char *bytesOf(QByteArray &data) { return reinterpret_cast<unsigned char *>(data.data()); }

} // namespace

QByteArray sealEntries(const StoreEntries &entries, const SecretKey &key, KeyTag tag)
{
    QJsonObject object;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        object.insert(it.key(), it.value());
    }
    QByteArray plain = QJsonDocument(object).toJson(QJsonDocument::Compact);

    // The exact final size: an empty store is the two bytes {}, giving 5 header + 24 nonce + 2 +
    // 16 tag = 47 bytes.
    QByteArray file(kHeaderSize + kNonceSize + plain.size() + kTagSize, '\0');
    std::copy(std::begin(kMagic), std::end(kMagic), file.begin());
    file[kMagicSize] = static_cast<char>(tag);
    unsigned char *nonce = bytesOf(file) + kHeaderSize;
    // The same key seals every rewrite, so each needs a fresh nonce; repeating one under the same
    // key would break the encryption.
    randombytes_buf(nonce, kNonceSize);

    unsigned long long sealedSize = 0;
    // The header goes in as additional data: it stays readable, but changing its key tag from K to
    // F makes decryption fail.
    crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + kNonceSize, &sealedSize, bytesOf(plain),
                                               static_cast<unsigned long long>(plain.size()), bytesOf(file),
                                               kHeaderSize, nullptr, nonce, key.data());
    sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
    return file;
}

std::optional<KeyTag> keyTagOf(const QByteArray &file)
{
    // The length test comes first, so that at(kMagicSize) below is within the file.
    if (file.size() < kHeaderSize || !file.startsWith(QByteArray(kMagic, kMagicSize))) {
        return std::nullopt;
    }
    const char tag = file.at(kMagicSize);
    // Only the two known tags are cast, so callers never get a KeyTag outside the enum.
    if (tag == static_cast<char>(KeyTag::Keyring) || tag == static_cast<char>(KeyTag::KeyFile)) {
        return static_cast<KeyTag>(tag);
    }
    return std::nullopt;
}

StoreEntries openEntries(const QByteArray &file, const SecretKey &key)
{
    // At least 5 + 24 + 16 = 45 bytes are needed; with fewer, the sizes computed below would go
    // negative and the decryption would read past the end.
    if (!keyTagOf(file) || file.size() < kHeaderSize + kNonceSize + kTagSize) {
        throw StoreUnreadableError(QStringLiteral("the encrypted store file is damaged"));
    }
    const unsigned char *nonce = bytesOf(file) + kHeaderSize;
    const qsizetype sealedSize = file.size() - kHeaderSize - kNonceSize;
    QByteArray plain(sealedSize - kTagSize, '\0');
    unsigned long long plainSize = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(bytesOf(plain), &plainSize, nullptr, nonce + kNonceSize,
                                                   static_cast<unsigned long long>(sealedSize), bytesOf(file),
                                                   kHeaderSize, nonce, key.data())
        != 0) {
        throw StoreUnreadableError(
            QStringLiteral("the encrypted store file cannot be decrypted: it was changed or its key is not the one "
                           "that sealed it"));
    }
    // Set before parsing, so the decrypted text is wiped even when entriesFromJson throws.
    const auto wipe = qScopeGuard([&plain] { sodium_memzero(plain.data(), static_cast<size_t>(plain.size())); });
    return entriesFromJson(plain);
}

// Text that does not parse gives a null document, which is not an object and is refused like a
// JSON array. An empty object is valid and gives an empty map.
StoreEntries entriesFromJson(const QByteArray &plain)
{
    const QJsonDocument document = QJsonDocument::fromJson(plain);
    if (!document.isObject()) {
        throw StoreUnreadableError(QStringLiteral("the encrypted store holds no entry list"));
    }
    StoreEntries entries;
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        entries.insert(it.key(), it.value().toString());
    }
    return entries;
}

} // namespace plugins
