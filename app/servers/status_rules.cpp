#include "app/servers/status_rules.h"

#include "app/servers/json_reading.h"

#include <QString>

namespace servers {

bool isTruthyStatus(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toDouble() == 1.0;
    case QJsonValue::String: {
        const QString text = value.toString().trimmed().toLower();
        return text == QLatin1String("1") || text == QLatin1String("true") || text == QLatin1String("active")
               || text == QLatin1String("online");
    }
    default:
        return true;
    }
}

bool isLocationStatus(const QJsonValue &value)
{
    if (value.isBool()) {
        return value.toBool();
    }
    return json::integerOf(value) == 1;
}

} // namespace servers
