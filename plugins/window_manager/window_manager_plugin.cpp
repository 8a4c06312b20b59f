#include "plugins/window_manager/window_manager_plugin.h"

#include "engine/channel_error.h"
#include "engine/channel_names.h"
#include "plugins/window_manager/close_interceptor.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QScreen>

namespace plugins {

namespace {

// The largest window size Qt accepts; a maximum of this size means "no maximum".
constexpr int kUnlimitedWindowSize = (1 << 24) - 1;

class WindowController final {
public:
    WindowController(QQuickWindow *window, engine::Channel *channel)
        : m_window(window),
          m_channel(channel),
          m_closeInterceptor(new CloseInterceptor(window, [channel] { channel->pushEvent(QStringLiteral("close")); }))
    {
        QObject::connect(window, &QWindow::activeChanged, channel, [window, channel] {
            if (window->isActive()) {
                channel->pushEvent(QStringLiteral("focus"));
            }
        });
        QObject::connect(window, &QWindow::windowStateChanged, channel, [channel](Qt::WindowState state) {
            if (state == Qt::WindowNoState) {
                channel->pushEvent(QStringLiteral("restore"));
            }
        });
    }

    QVariant handle(const QString &operation, const QVariantMap &arguments)
    {
        QQuickWindow *window = m_window.data();
        if (!window) {
            throw engine::ChannelError(QStringLiteral("the main window no longer exists"));
        }
        if (operation == QLatin1String("ensureInitialized")) {
            return {};
        }
        if (operation == QLatin1String("waitUntilReadyToShow")) {
            applyOptions(*window, arguments);
            return {};
        }
        if (operation == QLatin1String("setResizable")) {
            setResizable(*window, arguments.value(QStringLiteral("value")).toBool());
            return {};
        }
        if (operation == QLatin1String("setMaximizable")) {
            window->setFlag(Qt::WindowMaximizeButtonHint, arguments.value(QStringLiteral("value")).toBool());
            return {};
        }
        if (operation == QLatin1String("setPreventClose")) {
            m_closeInterceptor->setEnabled(arguments.value(QStringLiteral("value")).toBool());
            return {};
        }
        if (operation == QLatin1String("isPreventClose")) {
            return m_closeInterceptor->isEnabled();
        }
        if (operation == QLatin1String("show")) {
            window->show();
            return {};
        }
        if (operation == QLatin1String("hide")) {
            window->hide();
            return {};
        }
        if (operation == QLatin1String("focus")) {
            window->raise();
            window->requestActivate();
            return {};
        }
        if (operation == QLatin1String("isVisible")) {
            return window->isVisible();
        }
        if (operation == QLatin1String("destroy")) {
            m_closeInterceptor->setEnabled(false);
            window->close();
            QCoreApplication::quit();
            return {};
        }
        throw engine::ChannelError(QStringLiteral("the window facility has no operation \"%1\"").arg(operation));
    }

private:
    static void applyOptions(QQuickWindow &window, const QVariantMap &options)
    {
        if (window.windowState() != Qt::WindowNoState) {
            window.setWindowState(Qt::WindowNoState);
        }
        const QSize minimum = options.value(QStringLiteral("minimumSize")).toSize();
        const QSize maximum = options.value(QStringLiteral("maximumSize")).toSize();
        if (minimum.isValid()) {
            window.setMinimumSize(minimum);
        }
        if (maximum.isValid()) {
            window.setMaximumSize(maximum);
        }
        const QSize size = options.value(QStringLiteral("size")).toSize();
        if (size.isValid()) {
            window.resize(size);
        }
        if (options.value(QStringLiteral("center")).toBool() && window.screen()) {
            QRect frame(QPoint(), window.size());
            frame.moveCenter(window.screen()->availableGeometry().center());
            window.setPosition(frame.topLeft());
        }
        if (options.value(QStringLiteral("skipTaskbar")).toBool()) {
            // Tool windows stay out of the taskbar; the main window normally is a plain one.
            window.setFlag(Qt::Tool, true);
        }
        if (options.contains(QStringLiteral("title"))) {
            window.setTitle(options.value(QStringLiteral("title")).toString());
        }
    }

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
    QPointer<engine::Channel> m_channel;
    CloseInterceptor *m_closeInterceptor;
};

} // namespace

void registerWindowManagerPlugin(engine::PluginRegistrar &registrar)
{
    engine::Channel *channel = registrar.channel(QLatin1String(engine::channels::kWindowManager));
    QQuickWindow *window = registrar.window();
    if (!window) {
        channel->setUnavailable(QStringLiteral("there is no main window"));
        return;
    }
    auto controller = std::make_shared<WindowController>(window, channel);
    channel->setHandler([controller](QString operation, QVariantMap arguments) -> QCoro::Task<QVariant> {
        co_return controller->handle(operation, arguments);
    });
}

} // namespace plugins
