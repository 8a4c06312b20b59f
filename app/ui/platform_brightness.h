#pragma once

#include <QObject>

namespace ui {

// Whether the platform currently prefers dark colours, and when that changes. Qt 6.4 has no
// public colour-scheme API, so the platform theme's palette tells: a window background darker
// than its text means a dark desktop.
class PlatformBrightness final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlatformBrightness)
public:
    explicit PlatformBrightness(QObject *parent = nullptr);

    [[nodiscard]] bool isDark() const { return m_dark; }

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    bool m_dark = false;
};

} // namespace ui
