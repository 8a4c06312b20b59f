/*
 * Reduces a loosely typed JSON status to a boolean, in one lenient and one strict way.
 */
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
        // The comparison is exact: 1 is up, while 0, 2 and 1.5 are down.
        return value.toDouble() == 1.0;
    case QJsonValue::String: {
        const QString text = value.toString();
        // The view points into text, which must therefore outlive the loop; " Active " trims to
        // "Active" and matches "active".
        const QStringView word = QStringView(text).trimmed();
        for (const QLatin1String up :
             {QLatin1String("1"), QLatin1String("true"), QLatin1String("active"), QLatin1String("online")}) {
            if (word.compare(up, Qt::CaseInsensitive) == 0) {
                return true;
            }
        }
        return false;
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
