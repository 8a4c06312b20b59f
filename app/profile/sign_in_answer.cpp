#include "app/profile/sign_in_answer.h"

#include "app/backend/json_object.h"
#include "app/core/strip_secret_keys.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace profile {

QString extractAppAccountToken(const QJsonObject &answer)
{
    const QJsonObject user = backend::asJsonObject(answer.value(QLatin1String("user")));
    const QJsonValue candidates[] = {
        user.value(QLatin1String("app_account_token")),
        answer.value(QLatin1String("app_account_token")),
        user.value(QLatin1String("appAccountToken")),
        answer.value(QLatin1String("appAccountToken")),
    };
    for (const QJsonValue &candidate : candidates) {
        if (!candidate.isUndefined() && !candidate.isNull()) {
            return jsonText(candidate);
        }
    }
    return {};
}

QString jsonText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        if (std::trunc(number) == number && std::abs(number) < 9.0e15) {
            return QString::number(qint64(number));
        }
        return QString::number(number);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

QString redactedJsonText(const QJsonValue &value) { return jsonText(core::stripSecretKeys(value)); }

} // namespace profile
