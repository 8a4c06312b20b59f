// The encrypted store file as the client opens it: any bytes as a whole file, and, since a
// changed file never decrypts, any text as the entry list a file decrypts to, written back
// and read again.
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"

#include "plugins/secure_storage/sealed_entries.h"
#include "plugins/secure_storage/store_error.h"

namespace {

const plugins::SecretKey &storeKey()
{
    static const plugins::SecretKey key = [] {
        fuzz::require(sodium_init() >= 0, "libsodium starts");
        return plugins::SecretKey::fromBytes(QByteArray(plugins::SecretKey::kSize, 'k')).value();
    }();
    return key;
}

bool isValidText(const QString &text) { return QStringView(text).isValidUtf16(); }

} // namespace

ZEMBREL_FUZZ_TARGET(encrypted_store)
{
    fuzz::FuzzInput input(data, size);
    const bool wholeFile = input.choose(2) == 0;
    const QByteArray bytes = input.rest();
    if (wholeFile) {
        (void)plugins::keyTagOf(bytes);
        try {
            (void)plugins::openEntries(bytes, storeKey());
            fuzz::require(false, "a file this run did not seal never opens");
        } catch (const plugins::StoreUnreadableError &) {
        }
        return;
    }
    plugins::StoreEntries entries;
    try {
        entries = plugins::entriesFromJson(bytes);
    } catch (const plugins::StoreUnreadableError &) {
        return;
    }
    const QByteArray sealed = plugins::sealEntries(entries, storeKey(), plugins::KeyTag::KeyFile);
    fuzz::require(plugins::keyTagOf(sealed) == plugins::KeyTag::KeyFile, "a sealed file names its key");
    const plugins::StoreEntries reopened = plugins::openEntries(sealed, storeKey());
    bool textOnly = true;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        textOnly = textOnly && isValidText(it.key()) && isValidText(it.value());
    }
    // JSON cannot carry half a surrogate pair, so only whole text comes back unchanged.
    fuzz::require(!textOnly || reopened == entries, "a store reads back what was written");
}
