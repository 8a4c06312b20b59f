#pragma once

#include <QString>

namespace backend {

// The text shown when the backend rejected the session: the backend's own "message" when it
// says the token was revoked, otherwise the plain expiry text.
[[nodiscard]] QString sessionEndMessage(const QString &body);

} // namespace backend
