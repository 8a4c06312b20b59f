#include "plugins/secure_storage/secure_storage_plugin.h"

#include "engine/channel_error.h"
#include "engine/channel_names.h"
#include "plugins/secure_storage/encrypted_store.h"

#include <QPointer>

namespace plugins {

namespace {

void checkOptions(const QVariantMap &arguments)
{
    const QVariantMap options = arguments.value(QStringLiteral("options")).toMap();
    for (auto it = options.cbegin(); it != options.cend(); ++it) {
        if (it.key() != QLatin1String("useBackwardCompatibility") || it.value().toString() != QLatin1String("false")) {
            throw engine::ChannelError(QStringLiteral("unsupported secure storage option \"%1\"").arg(it.key()));
        }
    }
}

QString textArgument(const QVariantMap &arguments, const QString &name)
{
    const QVariant value = arguments.value(name);
    if (value.typeId() != QMetaType::QString || (name == QLatin1String("key") && value.toString().isEmpty())) {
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
    if (operation == QLatin1String("read")) {
        const std::optional<QString> value = co_await store->read(textArgument(arguments, QStringLiteral("key")));
        co_return value ? QVariant(*value) : QVariant();
    }
    if (operation == QLatin1String("write")) {
        co_await store->write(textArgument(arguments, QStringLiteral("key")),
                              textArgument(arguments, QStringLiteral("value")));
        co_return QVariant();
    }
    if (operation == QLatin1String("delete")) {
        co_await store->remove(textArgument(arguments, QStringLiteral("key")));
        co_return QVariant();
    }
    if (operation == QLatin1String("readAll")) {
        const StoreEntries entries = co_await store->readAll();
        QVariantMap all;
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            all.insert(it.key(), it.value());
        }
        co_return all;
    }
    throw engine::ChannelError(QStringLiteral("secure storage has no operation \"%1\"").arg(operation));
}

QCoro::Task<QVariant> handle(QPointer<EncryptedStore> store, QString operation, QVariantMap arguments)
{
    try {
        co_return co_await perform(std::move(store), std::move(operation), std::move(arguments));
    } catch (const engine::ChannelError &) {
        throw;
    } catch (const std::exception &error) {
        throw engine::ChannelError(QString::fromUtf8(error.what()));
    }
}

} // namespace

void registerSecureStoragePlugin(engine::PluginRegistrar &registrar, SecureStorageSettings settings)
{
    const QPointer<EncryptedStore> store(new EncryptedStore(std::move(settings), registrar.lifetime()));
    registrar.channel(QLatin1String(engine::channels::kSecureStorage))
        ->setHandler([store](QString operation, QVariantMap arguments) {
            return handle(store, std::move(operation), std::move(arguments));
        });
}

} // namespace plugins
