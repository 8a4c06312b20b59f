#include "app/core/secret_redaction.h"

#include "app/core/json_text.h"

#include <QJsonArray>
#include <QJsonObject>

#include <QRegularExpression>

namespace core {

namespace {

// A field whose value is a secret: any name ending in one of these words, so "access_token",
// "appAccountToken", "new_password" and "client_secret" all count ("tokens" does not).
const QString kSecretName =
    QStringLiteral(R"re((?:\w*(?:token|password|passwd|secret|private_?key|code_verifier)(?:_confirmation)?\b))re");
constexpr auto kIgnoreCase = QRegularExpression::CaseInsensitiveOption;

QRegularExpression secretField(const QString &afterName)
{
    return QRegularExpression(QStringLiteral("(") + kSecretName + afterName, kIgnoreCase);
}

} // namespace

QString redactSecrets(const QString &text)
{
    // The credential after an authentication scheme, wherever it appears (headers, messages).
    static const QRegularExpression kBearer(QStringLiteral(R"re((Bearer\s+)[^\s"'\\,;]+)re"), kIgnoreCase);
    // An Authorization header's value, with or without its scheme.
    static const QRegularExpression kAuthorization(
        QStringLiteral(R"re((Authorization["']?\s*[:=]\s*["']?(?:(?:Basic|Bearer|Digest|Token)\s+)?)[^\s"'\\,;]+)re"),
        kIgnoreCase);
    static const QRegularExpression kWireGuardKey(QStringLiteral(R"re(((?:Private|Preshared)Key\s*=\s*)\S+)re"),
                                                  kIgnoreCase);
    // The wg tool quotes a key it cannot read.
    static const QRegularExpression kQuotedKey(
        QStringLiteral(R"re((Key is not the correct length or format:\s*[`'"]?)[^\s`'"]+)re"), kIgnoreCase);
    // A JSON Web Token, wherever it stands ("Invalid token eyJ...").
    static const QRegularExpression kJsonWebToken(
        QStringLiteral(R"re(\beyJ[A-Za-z0-9_-]*\.[A-Za-z0-9_-]+(?:\.[A-Za-z0-9_-]*)?)re"));
    // "name": value in JSON: a text (escaped quotes inside included), an object or array of any
    // depth, or a bare scalar.
    static const QRegularExpression kJsonField = secretField(QStringLiteral(
        R"re("\s*:\s*)(?:"(?:[^"\\]|\\.)*"|(?<object>\{(?:[^{}"]|"(?:[^"\\]|\\.)*"|(?&object))*\})|(?<array>\[(?:[^\[\]"]|"(?:[^"\\]|\\.)*"|(?&array))*\])|[^\s",}\]]+))re"));
    // \"name\":\"value\" in JSON that sits inside another JSON text: every quote of the inner
    // text is escaped, and so is every backslash of its own escapes.
    static const QRegularExpression kEscapedJsonField =
        secretField(QStringLiteral(R"re(\\"\s*:\s*)\\"(?:[^"\\]|\\\\(?:\\"|\\\\|[^"\\]))*\\")re"));
    // name="value", name: 'value' or 'name': 'value' in plain text.
    static const QRegularExpression kQuotedField =
        secretField(QStringLiteral(R"re(['"]?\s*[:=]\s*)(["'])(?:(?!\2)[^\\]|\\.)*\2)re"));
    // name: value in plain text runs to the end of its clause, so a pass phrase of several words
    // goes whole.
    static const QRegularExpression kColonField =
        secretField(QStringLiteral(R"re(\s*:\s*)[^"'&#,;\s}\[\\][^"'&#,;\n}\[\\]*)re"));
    // name=value in forms and query strings; a value may start with the separator a form does
    // not use (";hunter2").
    static const QRegularExpression kPlainField =
        secretField(QStringLiteral(R"re(\s*=\s*)(?:[^"'&#,;\s}\[\\]+|;[^&#\s]*))re"));

    QString redacted = text;
    redacted.replace(kBearer, QStringLiteral("\\1[redacted]"));
    redacted.replace(kAuthorization, QStringLiteral("\\1[redacted]"));
    redacted.replace(kWireGuardKey, QStringLiteral("\\1[redacted]"));
    redacted.replace(kQuotedKey, QStringLiteral("\\1[redacted]"));
    redacted.replace(kJsonWebToken, QStringLiteral("[redacted]"));
    redacted.replace(kJsonField, QStringLiteral("\\1\"[redacted]\""));
    redacted.replace(kEscapedJsonField, QStringLiteral("\\1\\\"[redacted]\\\""));
    redacted.replace(kQuotedField, QStringLiteral("\\1\\2[redacted]\\2"));
    redacted.replace(kColonField, QStringLiteral("\\1[redacted]"));
    redacted.replace(kPlainField, QStringLiteral("\\1[redacted]"));
    return redacted;
}

QString loggableErrorText(const std::exception &error) { return redactSecrets(QString::fromUtf8(error.what())); }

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

const QStringList &userDataSecretKeys()
{
    static const QStringList keys = {
        QStringLiteral("access_token"), QStringLiteral("app_account_token"), QStringLiteral("appAccountToken"),
        QStringLiteral("token"),        QStringLiteral("refresh_token"),     QStringLiteral("password"),
    };
    return keys;
}

QJsonValue stripSecretKeys(const QJsonValue &value)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        QJsonObject kept;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (!userDataSecretKeys().contains(it.key(), Qt::CaseSensitive)) {
                kept.insert(it.key(), stripSecretKeys(it.value()));
            }
        }
        return kept;
    }
    if (value.isArray()) {
        QJsonArray kept;
        for (const QJsonValue &element : value.toArray()) {
            kept.append(stripSecretKeys(element));
        }
        return kept;
    }
    return value;
}

QString redactedJsonText(const QJsonValue &value) { return jsonText(stripSecretKeys(value)); }

} // namespace core
