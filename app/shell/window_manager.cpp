#include "app/shell/window_manager.h"

#include "engine/channel.h"
#include "engine/channel_error.h"

namespace shell {

WindowManager::WindowManager(engine::Channel &channel, QObject *parent) : QObject(parent), m_channel(&channel)
{
    connect(&channel, &engine::Channel::event, this, [this](const QString &name, const QVariantMap &) {
        if (name == QLatin1String("close")) {
            emit closeRequested();
        } else if (name == QLatin1String("focus")) {
            emit focused();
        } else if (name == QLatin1String("restore")) {
            emit restored();
        }
    });
}

namespace {
QVariantMap valueArgument(bool value)
{
    QVariantMap arguments;
    arguments.insert(QStringLiteral("value"), value);
    return arguments;
}

QCoro::Task<QVariant> call(QPointer<engine::Channel> channel, QString operation, QVariantMap arguments = {})
{
    if (!channel) {
        throw engine::ChannelError(QStringLiteral("the window facility is gone"));
    }
    co_return co_await channel->invoke(std::move(operation), std::move(arguments));
}
} // namespace

QCoro::Task<> WindowManager::ensureInitialized() { co_await call(m_channel, QStringLiteral("ensureInitialized")); }

QCoro::Task<> WindowManager::waitUntilReadyToShow(WindowOptions options)
{
    QVariantMap arguments;
    arguments.insert(QStringLiteral("size"), options.size);
    arguments.insert(QStringLiteral("center"), options.center);
    arguments.insert(QStringLiteral("minimumSize"), options.minimumSize);
    arguments.insert(QStringLiteral("maximumSize"), options.maximumSize);
    arguments.insert(QStringLiteral("transparentBackground"), options.transparentBackground);
    arguments.insert(QStringLiteral("skipTaskbar"), options.skipTaskbar);
    arguments.insert(QStringLiteral("title"), options.title);
    co_await call(m_channel, QStringLiteral("waitUntilReadyToShow"), std::move(arguments));
}

QCoro::Task<> WindowManager::setResizable(bool resizable)
{
    co_await call(m_channel, QStringLiteral("setResizable"), valueArgument(resizable));
}

QCoro::Task<> WindowManager::setMaximizable(bool maximizable)
{
    co_await call(m_channel, QStringLiteral("setMaximizable"), valueArgument(maximizable));
}

QCoro::Task<> WindowManager::setPreventClose(bool prevent)
{
    co_await call(m_channel, QStringLiteral("setPreventClose"), valueArgument(prevent));
}

QCoro::Task<> WindowManager::show() { co_await call(m_channel, QStringLiteral("show")); }

QCoro::Task<> WindowManager::hide() { co_await call(m_channel, QStringLiteral("hide")); }

QCoro::Task<> WindowManager::focus() { co_await call(m_channel, QStringLiteral("focus")); }

QCoro::Task<bool> WindowManager::isVisible()
{
    co_return (co_await call(m_channel, QStringLiteral("isVisible"))).toBool();
}

QCoro::Task<> WindowManager::destroy() { co_await call(m_channel, QStringLiteral("destroy")); }

} // namespace shell
