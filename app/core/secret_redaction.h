#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>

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

// The key names under which older versions kept secrets inside the cached user record.
[[nodiscard]] const QStringList &userDataSecretKeys();

// `value` with every object entry named like a secret removed, at any depth; lists keep their
// elements (each stripped), other values stay as they are. Names compare exactly. What is
// stored of an answer passes through it.
[[nodiscard]] QJsonValue stripSecretKeys(const QJsonValue &value);

// `value` as compact JSON text with every token and password member removed at any depth,
// ready for a log line.
[[nodiscard]] QString redactedJsonText(const QJsonValue &value);

} // namespace core
