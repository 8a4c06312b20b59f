#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace profile {

// What the profile page shows of the user object, with the fallbacks for what is missing.

// "name" as text; "Guest User" without one. An empty name stays empty.
[[nodiscard]] QString displayName(const std::optional<QVariantMap> &userData);
// "email" as text; "Not Available" without one.
[[nodiscard]] QString displayEmail(const std::optional<QVariantMap> &userData);
// "ZB" and the user id padded on the left with "0" to at least 6 characters (42 gives
// "ZB000042", 1234567 gives "ZB1234567"); "N/A" without a user or an id.
[[nodiscard]] QString memberId(const std::optional<QVariantMap> &userData);
// The first character of the shown name, upper-cased; "?" for an empty name.
[[nodiscard]] QString avatarLetter(const QString &shownName);

} // namespace profile
