#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace profile {

// The app account token of a sign-in answer: the first present of user "app_account_token",
// "app_account_token", user "appAccountToken", "appAccountToken", as text; "" when none is.
[[nodiscard]] QString extractAppAccountToken(const QJsonObject &answer);

// A JSON value as text the way answers are read: texts as they are, numbers in decimal without
// a fraction when whole, booleans as "true"/"false"; absent and null as an empty text.
[[nodiscard]] QString jsonText(const QJsonValue &value);

// `value` as compact JSON text with every token and password member removed at any depth,
// ready for a log line.
[[nodiscard]] QString redactedJsonText(const QJsonValue &value);

} // namespace profile
