/*
 * Judges the palette at construction and again on palette or theme events of the application
 * object, and signals only when the verdict flips.
 */
#include "app/ui/platform_brightness.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace ui {

PlatformBrightness::PlatformBrightness(QObject *parent) : QObject(parent)
{
    // On a dark desktop this already emits changed(), before anyone can connect, so read isDark()
    // for the first value.
    refresh();
    qApp->installEventFilter(this);
}

bool PlatformBrightness::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp
        && (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange)) {
        refresh();
    }
    return QObject::eventFilter(watched, event);
}

void PlatformBrightness::refresh()
{
    const QPalette palette = QGuiApplication::palette();
    const bool dark = palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
    if (dark != m_dark) {
        m_dark = dark;
        emit changed();
    }
}

} // namespace ui
