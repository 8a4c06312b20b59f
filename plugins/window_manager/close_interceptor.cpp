#include "plugins/window_manager/close_interceptor.h"

#include <QEvent>

namespace plugins {

CloseInterceptor::CloseInterceptor(QObject *window, std::function<void()> onCloseRequested)
    : QObject(window), m_onCloseRequested(std::move(onCloseRequested))
{
    window->installEventFilter(this);
}

bool CloseInterceptor::eventFilter(QObject *watched, QEvent *event)
{
    if (m_enabled && watched == parent() && event->type() == QEvent::Close) {
        event->ignore();
        // Reported once the close event is over: a handler that then closes the window for
        // good must not run inside it, where Qt ignores a second close.
        QMetaObject::invokeMethod(this, m_onCloseRequested, Qt::QueuedConnection);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace plugins
