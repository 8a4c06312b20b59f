#include "app/storage/secure_store.h"

#include "app/shell/app_context.h"
#include "engine/channel.h"
#include "engine/channel_error.h"
#include "engine/channel_names.h"
#include "engine/plugin_registry.h"

namespace storage {

namespace {

// The store's only mode; older builds had a compatibility mode that this client never uses.
const QVariantMap kOptions{{QStringLiteral("useBackwardCompatibility"), QStringLiteral("false")}};
const QString kKey = QStringLiteral("key");

QCoro::Task<QVariant> invoke(QPointer<engine::Channel> channel, QString operation, QVariantMap arguments)
{
    if (!channel) {
        throw engine::ChannelError(QStringLiteral("the encrypted store is not available"));
    }
    arguments.insert(QStringLiteral("options"), kOptions);
    co_return co_await channel->invoke(std::move(operation), std::move(arguments));
}

QCoro::Task<std::optional<QString>> readValue(QPointer<engine::Channel> channel, QString key)
{
    QVariantMap arguments;
    arguments.insert(kKey, key);
    const QVariant value = co_await invoke(std::move(channel), QStringLiteral("read"), std::move(arguments));
    if (value.isNull()) {
        co_return std::nullopt;
    }
    co_return value.toString();
}

QCoro::Task<> discardResult(QCoro::Task<QVariant> call) { co_await std::move(call); }

QCoro::Task<QMap<QString, QString>> readAllValues(QPointer<engine::Channel> channel)
{
    const QVariantMap values = (co_await invoke(std::move(channel), QStringLiteral("readAll"), QVariantMap())).toMap();
    QMap<QString, QString> entries;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        entries.insert(it.key(), it.value().toString());
    }
    co_return entries;
}

} // namespace

SecureStore::SecureStore(engine::Channel *channel) : m_channel(channel) {}

SecureStore SecureStore::forProcess()
{
    shell::AppContext *context = shell::AppContext::current();
    return SecureStore(context ? context->plugins().channel(QLatin1String(engine::channels::kSecureStorage)) : nullptr);
}

QCoro::Task<std::optional<QString>> SecureStore::read(QString key) const
{
    return readValue(m_channel, std::move(key));
}

QCoro::Task<> SecureStore::write(QString key, QString value) const
{
    return discardResult(invoke(m_channel, QStringLiteral("write"),
                                {{kKey, std::move(key)}, {QStringLiteral("value"), std::move(value)}}));
}

QCoro::Task<> SecureStore::remove(QString key) const
{
    return discardResult(invoke(m_channel, QStringLiteral("delete"), {{kKey, std::move(key)}}));
}

QCoro::Task<QMap<QString, QString>> SecureStore::readAll() const { return readAllValues(m_channel); }

} // namespace storage
