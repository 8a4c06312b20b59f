#pragma once

#include <QJsonValue>
#include <QStringList>

namespace core {

// The key names under which older versions kept secrets inside the cached user record.
[[nodiscard]] const QStringList &userDataSecretKeys();

// `value` with every object entry named like a secret removed, at any depth; lists keep their
// elements (each stripped), other values stay as they are. Names compare exactly.
[[nodiscard]] QJsonValue stripSecretKeys(const QJsonValue &value);

} // namespace core
