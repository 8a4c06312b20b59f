#pragma once

#include <QString>

namespace backend {

// `text` with every secret it may carry replaced by "[redacted]": bearer tokens, the values of
// token and password fields in JSON or form text, and WireGuard private keys. Log lines pass
// error texts through it before they are formed, so a secret never reaches the log.
[[nodiscard]] QString redactSecrets(const QString &text);

} // namespace backend
