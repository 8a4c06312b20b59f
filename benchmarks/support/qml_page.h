#pragma once

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

namespace bench {

// A window showing screens of the module, the way the running client shows them: the module's
// QML import path and the flag images cached in `imageCacheDir`.
class QmlPage final {
public:
    QmlPage(const QString &imageCacheDir, QSize windowSize);

    // Creates `qml` (a QML document importing the module) in the window and shows it; prints
    // the reason and returns false when it does not load.
    [[nodiscard]] bool show(const QByteArray &qml);

    [[nodiscard]] QQuickItem *root() const { return m_root.get(); }
    [[nodiscard]] QQuickWindow &window() { return m_window; }

private:
    QQmlEngine m_qml;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_root;
};

} // namespace bench
