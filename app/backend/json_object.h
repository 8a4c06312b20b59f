#pragma once

#include <QJsonObject>
#include <QJsonValue>

namespace backend {

// The value when it is a JSON object, otherwise a new empty object, so a response part of the
// wrong shape reads as "no fields" instead of failing.
[[nodiscard]] QJsonObject asJsonObject(const QJsonValue &value);

} // namespace backend
