#pragma once

#include <QString>
#include <QStringView>

namespace tunneld {

// The longest piece of a caller's text one log line carries.
inline constexpr qsizetype kMaxLoggedTextLength = 200;

// A caller's text (a server address, an operation name) as one log line may hold it: every
// control or line-breaking character and the backslash written as an escape ("\n", "\x1b",
// "\u2028", "\\"), so no caller can end the helper's line and forge one of its own, and cut to
// kMaxLoggedTextLength characters with "..." after.
[[nodiscard]] QString logSafe(QStringView text);

} // namespace tunneld
