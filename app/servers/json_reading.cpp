#include "app/servers/json_reading.h"

namespace servers::json {

std::optional<qint64> integerOf(const QJsonValue &value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    // toInteger() answers its default for fractions and out-of-range values; a genuine 0 is
    // told apart by the double it came from.
    const qint64 whole = value.toInteger(0);
    if (whole == 0 && value.toDouble() != 0.0) {
        return std::nullopt;
    }
    return whole;
}

QJsonValue valueOrFallback(const QJsonObject &object, QLatin1String key, QLatin1String fallbackKey)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        return object.value(fallbackKey);
    }
    return value;
}

QString textOr(const QJsonValue &value, const QString &fallback)
{
    return value.isString() ? value.toString() : fallback;
}

QJsonArray arrayOf(const QJsonValue &value) { return value.isArray() ? value.toArray() : QJsonArray(); }

} // namespace servers::json
