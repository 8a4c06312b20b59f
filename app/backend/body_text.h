#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace backend {

// A response body read as text, or why it could not be.
struct BodyText {
    QString text;
    QString error; // empty when the body was decoded

    [[nodiscard]] bool ok() const { return error.isEmpty(); }
};

// Decodes `bytes` in the charset named by `contentType`. A JSON content type without a charset
// is UTF-8; any other content type without one is ISO-8859-1, as HTTP defines. Malformed bytes
// and charsets this client does not know are errors, never replacement characters.
[[nodiscard]] BodyText decodeBodyText(const QByteArray &bytes, const QString &contentType);

// Strict UTF-8: nothing when `bytes` is not valid UTF-8.
[[nodiscard]] std::optional<QString> decodeUtf8(const QByteArray &bytes);

} // namespace backend
