/*
 * Looks up the app account token in a sign-in answer, trying candidates in a fixed order.
 */
#include "app/profile/sign_in_answer.h"

#include "app/backend/json_answer.h"
#include "app/core/json_text.h"

namespace profile {

QString extractAppAccountToken(const QJsonObject &answer)
{
    const QJsonObject user = backend::asJsonObject(answer.value(QLatin1String("user")));
    // Spelling outranks place: a top-level "app_account_token" wins over an "appAccountToken"
    // inside "user".
    const QJsonValue candidates[] = {
        user.value(QLatin1String("app_account_token")),
        answer.value(QLatin1String("app_account_token")),
        user.value(QLatin1String("appAccountToken")),
        answer.value(QLatin1String("appAccountToken")),
    };
    for (const QJsonValue &candidate : candidates) {
        // An empty string counts as present and ends the search.
        if (!candidate.isUndefined() && !candidate.isNull()) {
            return core::jsonText(candidate);
        }
    }
    return {};
}

} // namespace profile
