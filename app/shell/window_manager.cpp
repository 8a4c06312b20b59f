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

QCoro::Task<> WindowManager::ensureInitialized()
{
    auto task = call(m_channel, names::kEnsureInitialized);
    co_await std::move(task);
}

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
    auto task = call(m_channel, names::kWaitUntilReadyToShow, std::move(arguments));
    co_await std::move(task);
}

QCoro::Task<> WindowManager::setResizable(bool resizable)
{
    auto task = call(m_channel, names::kSetResizable, valueArgument(resizable));
    co_await std::move(task);
}

QCoro::Task<> WindowManager::setMaximizable(bool maximizable)
{
    auto task = call(m_channel, names::kSetMaximizable, valueArgument(maximizable));
    co_await std::move(task);
}

QCoro::Task<> WindowManager::setPreventClose(bool prevent)
{
    auto task = call(m_channel, names::kSetPreventClose, valueArgument(prevent));
    co_await std::move(task);
}

QCoro::Task<> WindowManager::setSkipTaskbar(bool skip)
{
    auto task = call(m_channel, names::kSetSkipTaskbar, valueArgument(skip));
    co_await std::move(task);
}

QCoro::Task<> WindowManager::minimize()
{
    auto task = call(m_channel, names::kMinimize);
    co_await std::move(task);
}

QCoro::Task<> WindowManager::show()
{
    auto task = call(m_channel, names::kShow);
    co_await std::move(task);
}

QCoro::Task<> WindowManager::hide()
{
    auto task = call(m_channel, names::kHide);
    co_await std::move(task);
}

QCoro::Task<> WindowManager::focus()
{
    auto task = call(m_channel, names::kFocus);
    co_await std::move(task);
}

QCoro::Task<bool> WindowManager::isVisible()
{
    auto task = call(m_channel, names::kIsVisible);
    co_return (co_await std::move(task)).toBool();
}

QCoro::Task<> WindowManager::destroy()
{
    auto task = call(m_channel, names::kDestroy);
    co_await std::move(task);
}

} // namespace shell
