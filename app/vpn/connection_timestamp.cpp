/*
 * Writes and reads connection time stamps; parsing checks the shape with a pattern, then the
 * ranges with QDate and QTime, and answers in local time.
 */
#include "app/vpn/connection_timestamp.h"

#include <QRegularExpression>

namespace vpn {

QString timestampText(const QDateTime &time)
{
    // Qt keeps milliseconds only, so the three microsecond digits never apply.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

std::optional<QDateTime> parseTimestamp(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,6}))?)?(Z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QString fraction = match.captured(7);
    // Pads or cuts the fraction to three digits: "5" becomes "500", "123456" becomes "123".
    const int milliseconds = fraction.isEmpty() ? 0 : (fraction + QStringLiteral("00")).left(3).toInt();
    // Seconds left out are captured as empty text, which toInt reads as 0.
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(), milliseconds);
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    const QString zone = match.captured(8);
    if (zone.isEmpty()) {
        return QDateTime(date, time);
    }
    int offsetSeconds = 0;
    if (zone != QLatin1String("Z")) {
        // Without the colon the digits sit at fixed places: "-03:30" becomes "-0330", 3 h and 30
        // min, so -12600 s. "+05" has three characters and zero minutes.
        const QString digits = QString(zone).remove(QLatin1Char(':'));
        const int hours = digits.mid(1, 2).toInt();
        const int minutes = digits.size() > 3 ? digits.mid(3, 2).toInt() : 0;
        offsetSeconds = (hours * 3600 + minutes * 60) * (digits.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds).toLocalTime();
}

} // namespace vpn
