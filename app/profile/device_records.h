#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace profile {

// The backend's device records are untidy: several shapes, duplicates, inconsistent flags.
// These are the rules the client reads them by.

// A boolean is itself; a number is true when it is 1; anything else is true when its trimmed,
// lower-cased text is "1", "true" or "yes".
[[nodiscard]] bool isTruthy(const QJsonValue &value);

// The first of `keys` whose value, as trimmed text, is neither empty nor "null"; else `fallback`.
[[nodiscard]] QString firstNonEmptyField(const QJsonObject &record, const QStringList &keys, const QString &fallback);

// "id", or "device_id" when "id" is absent: a whole number as it is, a text holding a decimal
// whole number parsed; nothing otherwise.
[[nodiscard]] std::optional<qint64> deviceIdOf(const QJsonObject &record);

// Whether the card marks the record as this computer: either backend flag (isTruthy), the same
// install device id, or the same fingerprint (not "unknown_fingerprint").
[[nodiscard]] bool isCurrentDevice(const QJsonObject &record, const QString &localFingerprint,
                                   const QString &localDeviceId);

// The list out of a "/api/devices" answer: a bare list, or the first present of "devices",
// "data", "active_devices"; only its objects. Then "is_current" set on exactly the current
// device (if one is found) and duplicates collapsed, the current one winning its place.
[[nodiscard]] QJsonArray normaliseDevices(const QJsonValue &body, const QString &localDeviceId,
                                          const QString &localFingerprint);

} // namespace profile
