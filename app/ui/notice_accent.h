#pragma once

#include <QColor>

namespace ui {

// The accent colours of notices; each says what kind of trouble (or success) a notice is about.
enum class NoticeAccent {
    ErrorRed,      // errors, sign-out, access problems
    WarningAmber,  // update required, rate limit
    WarningOrange, // server unavailable, account issues at sign-up
    SuccessTeal,   // confirmations
    RemoveRed,     // device removal problems
};

[[nodiscard]] QColor accentColor(NoticeAccent accent);

} // namespace ui
