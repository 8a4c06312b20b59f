#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

namespace engine {
class Channel;
}

namespace shell {

struct WindowOptions {
    QSize size;
    bool center = true;
    QSize minimumSize;
    QSize maximumSize;
    bool transparentBackground = false;
    bool skipTaskbar = false;
    QString title;
};

// Typed access to the window-management plug-in: geometry, behaviour and close handling of
// the main window. Every operation throws engine::ChannelError when the facility fails.
class WindowManager final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowManager)
public:
    explicit WindowManager(engine::Channel &channel, QObject *parent = nullptr);

    [[nodiscard]] QCoro::Task<> ensureInitialized();
    // Leaves full-screen, maximised and minimised states and applies the options.
    [[nodiscard]] QCoro::Task<> waitUntilReadyToShow(WindowOptions options);
    [[nodiscard]] QCoro::Task<> setResizable(bool resizable);
    [[nodiscard]] QCoro::Task<> setMaximizable(bool maximizable);
    [[nodiscard]] QCoro::Task<> setPreventClose(bool prevent);
    // Out of the taskbar (and the pager) while true.
    [[nodiscard]] QCoro::Task<> setSkipTaskbar(bool skip);
    [[nodiscard]] QCoro::Task<> minimize();
    [[nodiscard]] QCoro::Task<> show();
    [[nodiscard]] QCoro::Task<> hide();
    [[nodiscard]] QCoro::Task<> focus();
    [[nodiscard]] QCoro::Task<bool> isVisible();
    // The window has the keyboard focus: the person is working in it.
    [[nodiscard]] QCoro::Task<bool> isFocused();
    // Closes the window and ends the process's event loop.
    [[nodiscard]] QCoro::Task<> destroy();

signals:
    void closeRequested();
    void focused();
    void restored();

private:
    QPointer<engine::Channel> m_channel;
};

} // namespace shell
