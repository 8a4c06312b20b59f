/*
 * Turns the named operations and events of an engine channel into typed coroutines and Qt signals.
 * Each operation packs its arguments into a map, goes through callWindow() to
 * engine::invokeChannel() and awaits the reply. In the other direction, three channel event names
 * become signals, which arrive independently of any operation in progress. The only state is a
 * guarded pointer to the channel, which this class does not own.
 */
#include "app/shell/window_manager.h"

#include "engine/channel.h"
#include "engine/channels/window_manager_channel.h"

namespace shell {

namespace window_names = engine::channels::window_manager;

WindowManager::WindowManager(engine::Channel &channel, QObject *parent) : QObject(parent), m_channel(&channel)
{
    // Passing this as the context object ends the connection when either side is destroyed. The
    // event's payload is ignored, and a name other than these three emits nothing.
    connect(&channel, &engine::Channel::event, this, [this](const QString &name, const QVariantMap &) {
        if (name == window_names::kCloseEvent) {
            emit closeRequested();
        } else if (name == window_names::kFocusEvent) {
            emit focused();
        } else if (name == window_names::kRestoreEvent) {
            emit restored();
        }
    });
}

namespace {
QVariantMap valueArgument(bool value)
{
    QVariantMap arguments;
    arguments.insert(window_names::kValue, value);
    return arguments;
}

// Not a coroutine itself: it hands the task of invokeChannel() straight back. The guarded pointer
// is passed by value, so the call holds its own copy and does not depend on the WindowManager
// staying alive.
QCoro::Task<QVariant> callWindow(QPointer<engine::Channel> channel, QString operation, QVariantMap arguments = {})
{
    return engine::invokeChannel(std::move(channel), QStringLiteral("the window facility"), std::move(operation),
                                 std::move(arguments));
}
} // namespace

QCoro::Task<> WindowManager::ensureInitialized()
{
    // m_channel is copied here, before the first suspension, and no member is used after the wait.
    // The other operations follow the same pattern.
    auto task = callWindow(m_channel, window_names::kEnsureInitialized);
    co_await std::move(task);
}

QCoro::Task<> WindowManager::waitUntilReadyToShow(WindowOptions options)
{
    QVariantMap arguments;
    // All seven entries are sent even when the caller left them alone; an unset QSize goes out as
    // the invalid size -1 x -1, not as a missing key.
    arguments.insert(window_names::kSize, options.size);
    arguments.insert(window_names::kCenter, options.center);
    arguments.insert(window_names::kMinimumSize, options.minimumSize);
    arguments.insert(window_names::kMaximumSize, options.maximumSize);
    arguments.insert(window_names::kTransparentBackground, options.transparentBackground);
    arguments.insert(window_names::kSkipTaskbar, options.skipTaskbar);
    arguments.insert(window_names::kTitle, options.title);
    auto task = callWindow(m_channel, window_names::kWaitUntilReadyToShow, std::move(arguments));
    co_await std::move(task);
}

QCoro::Task<> WindowManager::setResizable(bool resizable)
{
    auto task = callWindow(m_channel, window_names::kSetResizable, valueArgument(resizable));
    co_await std::move(task);
}

QCoro::Task<> WindowManager::setMaximizable(bool maximizable)
{
    auto task = callWindow(m_channel, window_names::kSetMaximizable, valueArgument(maximizable));
    co_await std::move(task);
}

QCoro::Task<> WindowManager::setPreventClose(bool prevent)
{
    auto task = callWindow(m_channel, window_names::kSetPreventClose, valueArgument(prevent));
    co_await std::move(task);
}

QCoro::Task<> WindowManager::setSkipTaskbar(bool skip)
{
    auto task = callWindow(m_channel, window_names::kSetSkipTaskbar, valueArgument(skip));
    co_await std::move(task);
}

QCoro::Task<> WindowManager::minimize()
{
    auto task = callWindow(m_channel, window_names::kMinimize);
    co_await std::move(task);
}

QCoro::Task<> WindowManager::show()
{
    auto task = callWindow(m_channel, window_names::kShow);
    co_await std::move(task);
}

QCoro::Task<> WindowManager::hide()
{
    auto task = callWindow(m_channel, window_names::kHide);
    co_await std::move(task);
}

QCoro::Task<> WindowManager::focus()
{
    auto task = callWindow(m_channel, window_names::kFocus);
    co_await std::move(task);
}

QCoro::Task<bool> WindowManager::isVisible()
{
    auto task = callWindow(m_channel, window_names::kIsVisible);
    // A reply that carries no value converts to false, so an empty answer reads as not visible.
    // isFocused() converts its reply the same way.
    co_return (co_await std::move(task)).toBool();
}

QCoro::Task<bool> WindowManager::isFocused()
{
    auto task = callWindow(m_channel, window_names::kIsFocused);
    co_return (co_await std::move(task)).toBool();
}

QCoro::Task<> WindowManager::destroy()
{
    auto task = callWindow(m_channel, window_names::kDestroy);
    co_await std::move(task);
}

} // namespace shell
