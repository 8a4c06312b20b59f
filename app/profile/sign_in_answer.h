#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace profile {

// The app account token of a sign-in answer: the first present of user "app_account_token",
// "app_account_token", user "appAccountToken", "appAccountToken", as text; "" when none is.
[[nodiscard]] QString extractAppAccountToken(const QJsonObject &answer);

} // namespace profile
