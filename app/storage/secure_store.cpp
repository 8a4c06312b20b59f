/*
 * Reads and writes the encrypted store by sending named operations with a map of arguments over an
 * engine channel. The SecureStore methods pass the channel and key by value to free functions, so
 * a running call does not depend on the SecureStore object that began it. Replies arrive as
 * QVariant and are converted here to text, a map or nothing.
 */
#include "app/storage/secure_store.h"

#include "app/core/state_graph.h"
#include "engine/channel.h"
#include "engine/channel_names.h"
#include "engine/channels/secure_storage_channel.h"
#include "engine/plugin_registry.h"

namespace storage {

namespace {

namespace names = engine::channels::secure_storage;

// The store's only mode; older builds had a compatibility mode that this client never uses.
const QVariantMap kOptions{{names::kUseBackwardCompatibility, QString(names::kBackwardCompatibilityOff)}};

// Each operation goes through here, so all of them carry the same options.
QCoro::Task<QVariant> invoke(QPointer<engine::Channel> channel, QString operation, QVariantMap arguments)
{
    arguments.insert(names::kOptions, kOptions);
    return engine::invokeChannel(std::move(channel), QStringLiteral("the encrypted store"), std::move(operation),
                                 std::move(arguments));
}

QCoro::Task<std::optional<QString>> readValue(QPointer<engine::Channel> channel, QString key)
{
    QVariantMap arguments;
    arguments.insert(names::kKey, key);
    const QVariant value = co_await invoke(std::move(channel), names::kRead, std::move(arguments));
    // A null reply means there is no entry and becomes nullopt; empty text that is not null is
    // still returned as a value.
    if (value.isNull()) {
        co_return std::nullopt;
    }
    co_return value.toString();
}

// Turns a call with a reply into one without. The task is held in this coroutine's frame until it
// finishes, and its exceptions still reach the awaiting caller.
QCoro::Task<> discardResult(QCoro::Task<QVariant> call) { co_await std::move(call); }

QCoro::Task<QMap<QString, QString>> readAllValues(QPointer<engine::Channel> channel)
{
    // A reply that cannot be converted to a map becomes an empty one, so the caller sees no
    // entries.
    const QVariantMap values = (co_await invoke(std::move(channel), names::kReadAll, QVariantMap())).toMap();
    QMap<QString, QString> entries;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        entries.insert(it.key(), it.value().toString());
    }
    co_return entries;
}

} // namespace

SecureStore::SecureStore(engine::Channel *channel) : m_channel(channel) {}

SecureStore SecureStore::of(core::StateGraph &graph)
{
    return SecureStore(graph.plugins().channel(QLatin1String(engine::channels::kSecureStorage)));
}

QCoro::Task<std::optional<QString>> SecureStore::read(QString key) const
{
    return readValue(m_channel, std::move(key));
}

QCoro::Task<> SecureStore::write(QString key, QString value) const
{
    return discardResult(
        invoke(m_channel, names::kWrite, {{names::kKey, std::move(key)}, {names::kValue, std::move(value)}}));
}

QCoro::Task<> SecureStore::remove(QString key) const
{
    return discardResult(invoke(m_channel, names::kDelete, {{names::kKey, std::move(key)}}));
}

QCoro::Task<QMap<QString, QString>> SecureStore::readAll() const { return readAllValues(m_channel); }

} // namespace storage
