#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QString>

#include <optional>

// Lenient readers for catalogue JSON. A number counts as an integer when its value is whole
// and fits 64 bits, whether the backend wrote it as 5 or 5.0.
namespace servers::json {

[[nodiscard]] std::optional<qint64> integerOf(const QJsonValue &value);

// The value under `key`; when that key is missing or null, the value under `fallbackKey`.
[[nodiscard]] QJsonValue valueOrFallback(const QJsonObject &object, QLatin1String key, QLatin1String fallbackKey);

// A JSON text as is; anything else gives `fallback`.
[[nodiscard]] QString textOr(const QJsonValue &value, const QString &fallback);

// A list as is; any other value reads as an empty list.
[[nodiscard]] QJsonArray arrayOf(const QJsonValue &value);

} // namespace servers::json
