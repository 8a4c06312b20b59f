/*
 * Maps each notice accent to a fixed RGB colour.
 */
#include "app/ui/notice_accent.h"

namespace ui {

QColor accentColor(NoticeAccent accent)
{
    switch (accent) {
    case NoticeAccent::ErrorRed:
        return QColor(0xF4, 0x43, 0x36);
    case NoticeAccent::WarningAmber:
        return QColor(0xF3, 0xBB, 0x1C);
    case NoticeAccent::WarningOrange:
        return QColor(0xFF, 0x98, 0x00);
    case NoticeAccent::SuccessTeal:
        return QColor(0x41, 0xA4, 0x9A);
    case NoticeAccent::RemoveRed:
        return QColor(0xFF, 0x52, 0x52);
    }
    // Reached only by a value outside the enumeration, since each enumerator returns above; it
    // gets the ErrorRed colour.
    return QColor(0xF4, 0x43, 0x36);
}

} // namespace ui
