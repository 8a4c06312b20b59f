/*
 * Reads a JSON value as an object, empty for other kinds.
 */
#include "app/backend/json_object.h"

namespace backend {

QJsonObject asJsonObject(const QJsonValue &value) { return value.isObject() ? value.toObject() : QJsonObject(); }

} // namespace backend
