#pragma once

#include <QString>
#include <QTest>
#include <QWindow>

namespace uitest {

// Types `text` into the window's focused item, one key press per character (QTest's
// keyClicks serves widgets only).
inline void typeText(QWindow *window, const QString &text)
{
    for (const QChar character : text) {
        QTest::keyClick(window, character.toLatin1());
    }
}

} // namespace uitest
