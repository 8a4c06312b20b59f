/*
 * Copies a JSON value without the object entries whose key is in one fixed list. The walk is
 * recursive: objects and arrays are rebuilt level by level, and other values come back unchanged.
 */
#include "app/core/strip_secret_keys.h"

#include <QJsonArray>
#include <QJsonObject>

namespace core {

const QStringList &userDataSecretKeys()
{
    static const QStringList keys = {
        QStringLiteral("access_token"), QStringLiteral("app_account_token"), QStringLiteral("appAccountToken"),
        QStringLiteral("token"),        QStringLiteral("refresh_token"),     QStringLiteral("password"),
    };
    return keys;
}

QJsonValue stripSecretKeys(const QJsonValue &value)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        QJsonObject kept;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            // A dropped key takes its whole subtree with it: {"token":{"a":1},"Token":2} becomes
            // {"Token":2}, because the case must match.
            if (!userDataSecretKeys().contains(it.key(), Qt::CaseSensitive)) {
                kept.insert(it.key(), stripSecretKeys(it.value()));
            }
        }
        return kept;
    }
    if (value.isArray()) {
        QJsonArray kept;
        for (const QJsonValue &element : value.toArray()) {
            kept.append(stripSecretKeys(element));
        }
        return kept;
    }
    return value;
}

} // namespace core
