/*
 * Blanks out secrets in text by running four patterns over it in turn, and turns exceptions into
 * text that has been through the same pass. Each replacement puts back the captured name and
 * separator, so a line still shows which field was hidden.
 */
#include "app/backend/secret_redaction.h"

#include <QRegularExpression>

namespace backend {

namespace {
// The group does not capture, so \1 stays the whole prefix in the patterns built from it. Nothing
// anchors the start: "id_token" matches through its ending.
const QString kSecretNames = QStringLiteral(
    "(?:access_token|app_account_token|appAccountToken|refresh_token|token|password|private_key|privateKey)");
constexpr auto kIgnoreCase = QRegularExpression::CaseInsensitiveOption;
} // namespace

QString redactSecrets(const QString &text)
{
    static const QRegularExpression kBearer(QStringLiteral(R"re((Bearer\s+)[^\s"',;]+)re"), kIgnoreCase);
    static const QRegularExpression kWireGuardKey(QStringLiteral(R"re((PrivateKey\s*=\s*)\S+)re"), kIgnoreCase);
    // "name": "value" in JSON, escaped quotes inside the value included.
    static const QRegularExpression kJsonField(
        QStringLiteral("(") + kSecretNames + QStringLiteral(R"re("\s*:\s*)"(?:[^"\\]|\\.)*")re"), kIgnoreCase);
    // name=value in forms and query strings, name: value in plain text.
    static const QRegularExpression kPlainField(
        QStringLiteral("(") + kSecretNames + QStringLiteral(R"re(\s*[:=]\s*)[^"'&,;\s}\[]+)re"), kIgnoreCase);

    QString redacted = text;
    redacted.replace(kBearer, QStringLiteral("\\1[redacted]"));
    redacted.replace(kWireGuardKey, QStringLiteral("\\1[redacted]"));
    redacted.replace(kJsonField, QStringLiteral("\\1\"[redacted]\""));
    redacted.replace(kPlainField, QStringLiteral("\\1[redacted]"));
    return redacted;
}

QString loggableErrorText(const std::exception &error) { return redactSecrets(QString::fromUtf8(error.what())); }

// The pointer must not be null, as rethrowing a null one is undefined.
QString loggableErrorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        return loggableErrorText(failure);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace backend
