/*
 * Makes any text fit on one log line by cutting it to a maximum length and writing control
 * characters, line separators and backslashes as visible escapes.
 */
#include "tunneld/log_text.h"

namespace tunneld {

namespace {

// Characters a terminal or a log reader may take as the end of a line or as a command.
bool needsEscape(char16_t c) { return c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f) || c == 0x2028 || c == 0x2029; }

QString escaped(char16_t c)
{
    switch (c) {
    case u'\n':
        return QStringLiteral("\\n");
    case u'\r':
        return QStringLiteral("\\r");
    case u'\t':
        return QStringLiteral("\\t");
    case u'\\':
        return QStringLiteral("\\\\");
    default:
        break;
    }
    if (c <= 0xff) {
        return QStringLiteral("\\x%1").arg(static_cast<uint>(c), 2, 16, QLatin1Char('0'));
    }
    return QStringLiteral("\\u%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0'));
}

} // namespace

QString logSafe(QStringView text)
{
    QString safe;
    // The limit counts characters before escaping, so the result can be longer.
    const bool cut = text.size() > kMaxLoggedTextLength;
    const QStringView kept = cut ? text.first(kMaxLoggedTextLength) : text;
    safe.reserve(kept.size());
    for (const QChar character : kept) {
        const char16_t c = character.unicode();
        // Doubling the backslash keeps a typed "\n" distinct from an escaped line break.
        if (needsEscape(c) || c == u'\\') {
            safe += escaped(c);
        } else {
            safe += character;
        }
    }
    if (cut) {
        safe += QStringLiteral("...");
    }
    return safe;
}

} // namespace tunneld
