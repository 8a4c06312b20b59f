#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace vpn {

// The stored form of connection time stamps ("duration", "connectTime"): local time as
// "2025-03-07 14:05:09.123".
[[nodiscard]] QString timestampText(const QDateTime &time);

// Reads timestampText's form back, and also the ISO-8601 form with "T" between date and time
// (fractions of up to six digits, an optional "Z" or offset). Anything else gives none.
[[nodiscard]] std::optional<QDateTime> parseTimestamp(const QString &text);

} // namespace vpn
