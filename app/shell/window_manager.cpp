#include "app/shell/window_manager.h"

#include "engine/channel.h"
#include "engine/channels/window_manager_channel.h"

namespace shell {

namespace names = engine::channels::window_manager;

WindowManager::WindowManager(engine::Channel &channel, QObject *parent) : QObject(parent), m_channel(&channel)
{
    connect(&channel, &engine::Channel::event, this, [this](const QString &name, const QVariantMap &) {
        if (name == names::kCloseEvent) {
            emit closeRequested();
        } else if (name == names::kFocusEvent) {
            emit focused();
        } else if (name == names::kRestoreEvent) {
            emit restored();
        }
    });
}

namespace {
QVariantMap valueArgument(bool value)
{
    QVariantMap arguments;
    arguments.insert(names::kValue, value);
    return arguments;
}

QCoro::Task<QVariant> call(QPointer<engine::Channel> channel, QString operation, QVariantMap arguments = {})
{
    return engine::invokeChannel(std::move(channel), QStringLiteral("the window facility"), std::move(operation),
                                 std::move(arguments));
}
} // namespace

QCoro::Task<> WindowManager::ensureInitialized() { co_await call(m_channel, names::kEnsureInitialized); }

QCoro::Task<> WindowManager::waitUntilReadyToShow(WindowOptions options)
{
    QVariantMap arguments;
    arguments.insert(names::kSize, options.size);
    arguments.insert(names::kCenter, options.center);
    arguments.insert(names::kMinimumSize, options.minimumSize);
    arguments.insert(names::kMaximumSize, options.maximumSize);
    arguments.insert(names::kTransparentBackground, options.transparentBackground);
    arguments.insert(names::kSkipTaskbar, options.skipTaskbar);
    arguments.insert(names::kTitle, options.title);
    co_await call(m_channel, names::kWaitUntilReadyToShow, std::move(arguments));
}

QCoro::Task<> WindowManager::setResizable(bool resizable)
{
    co_await call(m_channel, names::kSetResizable, valueArgument(resizable));
}

QCoro::Task<> WindowManager::setMaximizable(bool maximizable)
{
    co_await call(m_channel, names::kSetMaximizable, valueArgument(maximizable));
}

QCoro::Task<> WindowManager::setPreventClose(bool prevent)
{
    co_await call(m_channel, names::kSetPreventClose, valueArgument(prevent));
}

QCoro::Task<> WindowManager::show() { co_await call(m_channel, names::kShow); }

QCoro::Task<> WindowManager::hide() { co_await call(m_channel, names::kHide); }

QCoro::Task<> WindowManager::focus() { co_await call(m_channel, names::kFocus); }

QCoro::Task<bool> WindowManager::isVisible() { co_return (co_await call(m_channel, names::kIsVisible)).toBool(); }

QCoro::Task<> WindowManager::destroy() { co_await call(m_channel, names::kDestroy); }

} // namespace shell
