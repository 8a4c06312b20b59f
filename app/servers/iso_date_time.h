#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace servers {

// Reads the ISO-8601 / RFC 3339 date-times that backend frameworks emit: a signed or extended
// year ("-0001-11-30", the zero date of some frameworks), "T", "t" or a space between date and
// time, seconds and a fraction of any length optional (kept to milliseconds), "Z" or an offset
// ("+02:00", "+0200", "+02"), or no zone at all (read as UTC), and a bare date. Anything that
// is not a date-time gives nothing. Years use ISO numbering, where 0000 is 1 BC.
[[nodiscard]] std::optional<QDateTime> parseIsoDateTime(QStringView text);

// The time in UTC as "YYYY-MM-DDTHH:MM:SS.mmmZ", with a signed year outside 0000..9999, so
// that parseIsoDateTime reads every value back unchanged.
[[nodiscard]] QString isoDateTimeText(const QDateTime &time);

} // namespace servers
