/*
 * Renders a profile state as one line of text, passing the user object through stripSecretKeys
 * before it is serialized.
 */
#include "app/profile/profile_state.h"

#include "app/core/secret_redaction.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace profile {

QString ProfileState::toString() const
{
    // An absent user prints as null, an empty map as {}, so the two stay distinguishable.
    const QString user =
        userData
            ? QString::fromUtf8(QJsonDocument(core::stripSecretKeys(QJsonObject::fromVariantMap(*userData)).toObject())
                                    .toJson(QJsonDocument::Compact))
            : QStringLiteral("null");
    return QStringLiteral("ProfileState(isLoading: ") + (isLoading ? QStringLiteral("true") : QStringLiteral("false"))
           + QStringLiteral(", userData: ") + user + QLatin1Char(')');
}

} // namespace profile
