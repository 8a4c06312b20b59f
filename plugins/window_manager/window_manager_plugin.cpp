/*
 * Answers named window operations arriving on an engine channel and pushes window events back over
 * it. Registration ties one controller to the main window and the channel, and the channel's
 * handler keeps that controller alive. A call runs through a chain of name comparisons that reads
 * or changes the window and returns an empty value or a bool; failures leave as ChannelError.
 * Focus, restore and close events come from window signals and the close interceptor. The
 * skip-taskbar wish is remembered here because showing the window has to apply it again.
 */
#include "plugins/window_manager/window_manager_plugin.h"

#include "engine/channel_error.h"
#include "engine/channel_names.h"
#include "engine/channels/window_manager_channel.h"
#include "plugins/window_manager/close_interceptor.h"
#include "plugins/window_manager/taskbar_presence.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QScreen>

namespace plugins {

namespace {

namespace names = engine::channels::window_manager;

// The largest window size Qt accepts; a maximum of this size means "no maximum".
constexpr int kUnlimitedWindowSize = (1 << 24) - 1;

// A missing value reads as false, so a call without its argument switches the feature off.
bool boolArgument(const QVariantMap &arguments) { return arguments.value(names::kValue).toBool(); }

class WindowController final {
public:
    // The interceptor becomes a child of the window, which deletes it. It starts disabled, so
    // close requests pass through until kSetPreventClose turns it on.
    WindowController(QQuickWindow *window, engine::Channel *channel)
        : m_window(window),
          m_closeInterceptor(new CloseInterceptor(window, [channel] { channel->pushEvent(names::kCloseEvent); }))
    {
        // With the channel as context object, Qt drops the connection when the channel is
        // destroyed. Only gaining activation is reported, not losing it.
        QObject::connect(window, &QWindow::activeChanged, channel, [window, channel] {
            if (window->isActive()) {
                channel->pushEvent(names::kFocusEvent);
            }
        });
        QObject::connect(window, &QWindow::windowStateChanged, channel,
                         [channel, lastState = window->windowState()](Qt::WindowState state) mutable {
                             // "restore" means coming back from the taskbar, not leaving a maximised state.
                             const bool wasMinimized = lastState == Qt::WindowMinimized;
                             // The lambda keeps the previous state between calls: minimised to
                             // maximised pushes the event, maximised to normal does not.
                             lastState = state;
                             if (wasMinimized && state != Qt::WindowMinimized) {
                                 channel->pushEvent(names::kRestoreEvent);
                             }
                         });
    }

    QVariant handle(const QString &operation, const QVariantMap &arguments)
    {
        // This check also covers m_closeInterceptor, which is destroyed together with the window.
        QQuickWindow *window = m_window.data();
        if (!window) {
            throw engine::ChannelError(QStringLiteral("the main window no longer exists"));
        }
        if (operation == names::kEnsureInitialized) {
            return {};
        }
        // Applies the options and returns at once; the window is not shown until kShow arrives.
        if (operation == names::kWaitUntilReadyToShow) {
            applyOptions(*window, arguments);
            return {};
        }
        if (operation == names::kSetResizable) {
            setResizable(*window, boolArgument(arguments));
            return {};
        }
        if (operation == names::kSetMaximizable) {
            window->setFlag(Qt::WindowMaximizeButtonHint, boolArgument(arguments));
            return {};
        }
        if (operation == names::kSetPreventClose) {
            m_closeInterceptor->setEnabled(boolArgument(arguments));
            return {};
        }
        if (operation == names::kIsPreventClose) {
            return m_closeInterceptor->isEnabled();
        }
        if (operation == names::kSetSkipTaskbar) {
            setSkipTaskbar(*window, boolArgument(arguments));
            return {};
        }
        // Answers the remembered wish, not what the desktop currently shows.
        if (operation == names::kIsSkipTaskbar) {
            return m_skipTaskbar;
        }
        if (operation == names::kShow) {
            show(*window);
            return {};
        }
        if (operation == names::kHide) {
            window->hide();
            return {};
        }
        if (operation == names::kFocus) {
            // Raising alone does not bring back a minimised window, so it is restored first.
            if (window->windowState() == Qt::WindowMinimized) {
                window->showNormal();
            }
            window->raise();
            window->requestActivate();
            return {};
        }
        if (operation == names::kMinimize) {
            window->showMinimized();
            return {};
        }
        if (operation == names::kIsVisible) {
            return window->isVisible();
        }
        if (operation == names::kIsFocused) {
            return window->isActive();
        }
        if (operation == names::kDestroy) {
            // While enabled, the interceptor would swallow this close and report it as an event
            // instead.
            m_closeInterceptor->setEnabled(false);
            window->close();
            QCoreApplication::quit();
            return {};
        }
        throw engine::ChannelError(QStringLiteral("the window facility has no operation \"%1\"").arg(operation));
    }

private:
    // An option that is absent leaves that part of the window unchanged. Centring has to follow
    // resizing, because it computes with the window's new size.
    void applyOptions(QQuickWindow &window, const QVariantMap &options)
    {
        // A minimised, maximised or full-screen window returns to normal first, so the size and
        // position below apply to the normal window.
        if (window.windowState() != Qt::WindowNoState) {
            window.setWindowState(Qt::WindowNoState);
        }
        const QSize minimum = options.value(names::kMinimumSize).toSize();
        const QSize maximum = options.value(names::kMaximumSize).toSize();
        // A missing entry converts to a size of -1 by -1, which is invalid, so the present limit
        // stays. A size of 0 by 0 is valid and is applied.
        if (minimum.isValid()) {
            window.setMinimumSize(minimum);
        }
        if (maximum.isValid()) {
            window.setMaximumSize(maximum);
        }
        const QSize size = options.value(names::kSize).toSize();
        if (size.isValid()) {
            window.resize(size);
        }
        if (options.value(names::kCenter).toBool()) {
            center(window);
        }
        // An explicit false puts the window back into the taskbar, while a missing entry leaves it
        // as it is.
        if (options.contains(names::kSkipTaskbar)) {
            setSkipTaskbar(window, options.value(names::kSkipTaskbar).toBool());
        }
        if (options.contains(names::kTitle)) {
            window.setTitle(options.value(names::kTitle).toString());
        }
    }

    static void center(QQuickWindow &window)
    {
        if (!window.screen()) {
            return;
        }
        // The available area leaves out taskbars and panels, and window.size() leaves out the
        // window's decorations. For 800 by 600 in an available area of 1920 by 1040 at the origin,
        // the centre is (959, 519) and the top left corner becomes (560, 220).
        QRect frame(QPoint(), window.size());
        frame.moveCenter(window.screen()->availableGeometry().center());
        window.setPosition(frame.topLeft());
    }

    void setSkipTaskbar(QQuickWindow &window, bool skip)
    {
        // Stored before the platform call, and kept even where that call changes nothing, so
        // show() and kIsSkipTaskbar can rely on it.
        m_skipTaskbar = skip;
        setTaskbarPresence(window, !skip);
    }

    void show(QQuickWindow &window)
    {
        // X11 takes the wish before the window is mapped; Windows re-adds the button on show,
        // so it is taken away again afterwards.
        if (m_skipTaskbar) {
            setTaskbarPresence(window, false);
        }
        if (window.windowState() == Qt::WindowMinimized) {
            window.showNormal();
        } else {
            window.show();
        }
        if (m_skipTaskbar) {
            setTaskbarPresence(window, false);
        }
    }

    // Allowing resizing drops both limits, including any set through the options. Forbidding it
    // freezes the current size: a window of 800 by 600 gets exactly that as minimum and maximum.
    static void setResizable(QQuickWindow &window, bool resizable)
    {
        if (resizable) {
            window.setMinimumSize(QSize(0, 0));
            window.setMaximumSize(QSize(kUnlimitedWindowSize, kUnlimitedWindowSize));
        } else {
            // A window whose minimum equals its maximum cannot be resized by the user.
            window.setMinimumSize(window.size());
            window.setMaximumSize(window.size());
        }
    }

    QPointer<QQuickWindow> m_window;
    // Owned by the window, so it may be used only while m_window is not null.
    CloseInterceptor *m_closeInterceptor;
    bool m_skipTaskbar = false;
};

} // namespace

void registerWindowManagerPlugin(engine::PluginRegistrar &registrar)
{
    engine::Channel *channel = registrar.channel(QLatin1String(engine::channels::kWindowManager));
    QQuickWindow *window = registrar.window();
    // Without a window no controller is made and no handler is set; the channel only carries the
    // reason.
    if (!window) {
        channel->setUnavailable(QStringLiteral("there is no main window"));
        return;
    }
    auto controller = std::make_shared<WindowController>(window, channel);
    // Nothing is awaited, but co_return makes this a coroutine, so a ChannelError thrown by
    // handle() reaches the caller through the task.
    channel->setHandler([controller](QString operation, QVariantMap arguments) -> QCoro::Task<QVariant> {
        co_return controller->handle(operation, arguments);
    });
}

} // namespace plugins
