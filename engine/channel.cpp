/*
 * Routes each operation to one replaceable handler and turns whatever it throws into ChannelError.
 * invokeChannel checks its weak pointer first, then goes through invoke, which starts the
 * handler's coroutine and awaits the reply. Events travel the other way, from pushEvent out
 * through the signal, without involving the handler.
 */
#include "engine/channel.h"

#include "engine/channel_error.h"

#include <exception>

namespace engine {

Channel::Channel(QString name, QObject *parent) : QObject(parent), m_name(std::move(name)) {}

void Channel::setHandler(Handler handler) { m_handler = std::move(handler); }

void Channel::setUnavailable(const QString &reason)
{
    m_handler = [channelName = m_name, reason](QString operation, QVariantMap) -> QCoro::Task<QVariant> {
        throw ChannelError(
            QStringLiteral("%1 is not available: \"%2\" cannot run (%3)").arg(channelName, operation, reason));
        // Never reached, but co_return makes the lambda a coroutine, so its failure surfaces when
        // the reply is awaited.
        co_return QVariant{};
    };
}

QCoro::Task<QVariant> Channel::invoke(QString operation, QVariantMap arguments)
{
    if (!m_handler) {
        throw ChannelError(QStringLiteral("%1 is not available: no plug-in answers \"%2\"").arg(m_name, operation));
    }
    // Copy the handler so a plug-in replacing it mid-call cannot pull it from under us.
    const Handler handler = m_handler;
    // The channel may be destroyed while the reply is awaited, and the last catch still needs its
    // name.
    const QString channelName = m_name;
    try {
        QCoro::Task<QVariant> reply = handler(operation, std::move(arguments));
        co_return co_await std::move(reply);
    } catch (const ChannelError &) {
        // Must come before the std::exception case, which would also match ChannelError and
        // rebuild it.
        throw;
    } catch (const std::exception &error) {
        throw ChannelError(QString::fromUtf8(error.what()));
    } catch (...) {
        throw ChannelError(QStringLiteral("%1 failed: \"%2\" ended with an unknown error").arg(channelName, operation));
    }
}

QCoro::Task<QVariant> invokeChannel(QPointer<Channel> channel, QString facility, QString operation,
                                    QVariantMap arguments)
{
    if (!channel) {
        throw ChannelError(QStringLiteral("%1 is not available").arg(facility));
    }
    QCoro::Task<QVariant> reply = channel->invoke(std::move(operation), std::move(arguments));
    co_return co_await std::move(reply);
}

void Channel::pushEvent(const QString &eventName, const QVariantMap &payload) { emit event(eventName, payload); }

} // namespace engine
