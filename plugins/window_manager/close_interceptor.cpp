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
        m_onCloseRequested();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace plugins
