/*
 * Picks the text for an ended session from the response body. A body that is not a JSON object, or
 * whose message lacks "revoked" in any letter case, gives the fixed expiry text.
 */
#include "app/backend/session_end_message.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace backend {

QString sessionEndMessage(const QString &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8());
    if (document.isObject()) {
        const QJsonValue message = document.object().value(QLatin1String("message"));
        const QString text = message.isString() ? message.toString() : message.toVariant().toString();
        if (text.toLower().contains(QLatin1String("revoked"))) {
            return text;
        }
    }
    return QStringLiteral("Your session has expired. Please log in again.");
}

} // namespace backend
