/*
 * Connects the secure storage channel to one EncryptedStore. A call's options are checked first,
 * then its operation name selects a store method, whose arguments are checked before it is called.
 * Results go back as QVariant, and errors leave as exceptions through the returned task.
 */
#include "plugins/secure_storage/secure_storage_plugin.h"

#include "engine/channel_error.h"
#include "engine/channel_names.h"
#include "engine/channels/secure_storage_channel.h"
#include "plugins/secure_storage/encrypted_store.h"

#include <QPointer>

namespace plugins {

namespace {

namespace names = engine::channels::secure_storage;

// The one option accepted is kUseBackwardCompatibility set to its off value; any other key or
// value is refused rather than ignored. A call without options gives an empty map and passes.
void checkOptions(const QVariantMap &arguments)
{
    const QVariantMap options = arguments.value(names::kOptions).toMap();
    for (auto it = options.cbegin(); it != options.cend(); ++it) {
        if (it.key() != names::kUseBackwardCompatibility || it.value().toString() != names::kBackwardCompatibilityOff) {
            throw engine::ChannelError(QStringLiteral("unsupported secure storage option \"%1\"").arg(it.key()));
        }
    }
}

// A missing argument is an invalid QVariant and fails the type test. Only the key must be
// non-empty, so an empty text can be stored as a value.
QString textArgument(const QVariantMap &arguments, QLatin1StringView name)
{
    const QVariant value = arguments.value(name);
    if (value.typeId() != QMetaType::QString || (name == names::kKey && value.toString().isEmpty())) {
        throw engine::ChannelError(QStringLiteral("secure storage needs a text \"%1\"").arg(name));
    }
    return value.toString();
}

QCoro::Task<QVariant> perform(QPointer<EncryptedStore> store, QString operation, QVariantMap arguments)
{
    checkOptions(arguments);
    if (!store) {
        throw engine::ChannelError(QStringLiteral("the encrypted store is closed"));
    }
    if (operation == names::kRead) {
        const std::optional<QString> value = co_await store->read(textArgument(arguments, names::kKey));
        // An absent key gives a null QVariant, which keeps it distinct from a stored empty text.
        co_return value ? QVariant(*value) : QVariant();
    }
    if (operation == names::kWrite) {
        co_await store->write(textArgument(arguments, names::kKey), textArgument(arguments, names::kValue));
        co_return QVariant();
    }
    if (operation == names::kDelete) {
        co_await store->remove(textArgument(arguments, names::kKey));
        co_return QVariant();
    }
    if (operation == names::kReadAll) {
        const StoreEntries entries = co_await store->readAll();
        QVariantMap all;
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            all.insert(it.key(), it.value());
        }
        co_return all;
    }
    throw engine::ChannelError(QStringLiteral("secure storage has no operation \"%1\"").arg(operation));
}

} // namespace

void registerSecureStoragePlugin(engine::PluginRegistrar &registrar, SecureStorageSettings settings)
{
    // The store is a child of the registrar's lifetime object and is deleted with it. The handler
    // holds only a QPointer, so a later call finds it null and gets an error.
    const QPointer<EncryptedStore> store(new EncryptedStore(std::move(settings), registrar.lifetime()));
    registrar.channel(QLatin1String(engine::channels::kSecureStorage))
        ->setHandler([store](QString operation, QVariantMap arguments) {
            // perform() takes its parameters by value, so the running coroutine does not depend on
            // this lambda's captures.
            return perform(store, std::move(operation), std::move(arguments));
        });
}

} // namespace plugins
