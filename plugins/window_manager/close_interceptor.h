#pragma once

#include <QObject>
#include <functional>

namespace plugins {

// Swallows the window's close requests while enabled and reports each one instead.
class CloseInterceptor final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CloseInterceptor)
public:
    CloseInterceptor(QObject *window, std::function<void()> onCloseRequested);

    void setEnabled(bool enabled) { m_enabled = enabled; }
    [[nodiscard]] bool isEnabled() const { return m_enabled; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_onCloseRequested;
    bool m_enabled = false;
};

} // namespace plugins
