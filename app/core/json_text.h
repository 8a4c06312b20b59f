#pragma once

#include <QJsonValue>
#include <QString>

namespace core {

// A JSON value as text the way answers are read: texts as they are, numbers in decimal without
// a fraction when whole, booleans as "true"/"false", objects and lists as compact JSON; absent
// and null as an empty text.
[[nodiscard]] QString jsonText(const QJsonValue &value);

} // namespace core
