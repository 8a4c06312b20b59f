#pragma once

#include <QString>

#include <exception>

namespace core {

// `text` with every secret it may carry replaced by "[redacted]": bearer tokens, the values of
// token and password fields in JSON or form text, and WireGuard private keys. Log lines pass
// error texts through it before they are formed, so a secret never reaches the log.
[[nodiscard]] QString redactSecrets(const QString &text);

// A failure's message, ready for a log line: its what() with secrets redacted. A captured
// failure that is no std::exception reads "unknown error".
[[nodiscard]] QString loggableErrorText(const std::exception &error);
[[nodiscard]] QString loggableErrorText(const std::exception_ptr &error);

} // namespace core
