/*
 * Recognises refused app versions and picks the text for an ended session, reading answer bodies
 * that may be malformed or lack fields. parseUnsupportedVersion() does the reading and
 * throwIfUnsupportedVersion() turns its result into an exception. isVersionError() later
 * identifies such a failure by type or, where the type was lost, by its wording.
 */
#include "app/backend/backend_errors.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace backend {

namespace {
const QString kPrefix = QStringLiteral("Exception: ");
}

ApiMessageError::ApiMessageError(const QString &message)
    : std::runtime_error((kPrefix + message).toStdString()), m_message(message)
{
}

QString ApiMessageError::toString() const { return kPrefix + m_message; }

namespace {

const QString kVersionNotSupported = QStringLiteral("version_not_supported");

// A missing or wrongly typed value becomes an empty object, so nested lookups can be chained
// without checks and simply find nothing.
QJsonObject objectOf(const QJsonValue &value) { return value.isObject() ? value.toObject() : QJsonObject(); }

// Any JSON value as text: strings as they are, numbers and booleans in their JSON form.
QString textOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
    case QJsonValue::Bool:
        return value.toVariant().toString();
    default:
        // Null, arrays, objects and absent keys all count as no text.
        return {};
    }
}

std::optional<QString> nonEmptyText(const QJsonValue &value)
{
    QString text = textOf(value);
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

} // namespace

// The base class is initialised before the members, so what() copies the text before the message
// is moved from.
UnsupportedVersionError::UnsupportedVersionError(QString message, std::optional<QString> latestVersion,
                                                 std::optional<QString> downloadUrl)
    : std::runtime_error(message.toStdString()),
      m_message(std::move(message)),
      m_latestVersion(std::move(latestVersion)),
      m_downloadUrl(std::move(downloadUrl))
{
}

QString UnsupportedVersionError::defaultMessage()
{
    return QStringLiteral("This app version is no longer supported. Please update the app.");
}

std::optional<UnsupportedVersionError> parseUnsupportedVersion(int status, const QString &body)
{
    // A body that is not JSON parses to an empty document; with status 426 it still gives a
    // record, carrying the default message and no version or link.
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8());
    const QJsonObject obj = document.object();
    const QString error = textOf(obj.value(QLatin1String("error")));
    // Any one of three signs is enough: the status, the exact error code, or the code anywhere in
    // the body in any letter case. An answer with status 400 and "VERSION_NOT_SUPPORTED" in some
    // other field therefore counts as well.
    if (status != 426 && error != kVersionNotSupported && !body.toLower().contains(kVersionNotSupported)) {
        return std::nullopt;
    }
    const QJsonObject data = objectOf(obj.value(QLatin1String("data")));
    const QJsonObject versionCheck = objectOf(data.value(QLatin1String("version_check")));

    // The most specific message wins: version_check, then the top level, then the default.
    // Trimming first makes a blank message fall through to the next.
    QString message = textOf(versionCheck.value(QLatin1String("message"))).trimmed();
    if (message.isEmpty()) {
        message = textOf(obj.value(QLatin1String("message"))).trimmed();
    }
    if (message.isEmpty()) {
        message = UnsupportedVersionError::defaultMessage();
    }
    const auto fromEither = [&versionCheck, &data](QLatin1String key) {
        std::optional<QString> value = nonEmptyText(versionCheck.value(key));
        // Empty counts as missing: with "" in version_check and "2.1.0" in data, the result is
        // "2.1.0".
        return value ? value : nonEmptyText(data.value(key));
    };
    return UnsupportedVersionError(std::move(message), fromEither(QLatin1String("latest_version")),
                                   fromEither(QLatin1String("download_url")));
}

void throwIfUnsupportedVersion(int status, const QString &body)
{
    if (std::optional<UnsupportedVersionError> refusal = parseUnsupportedVersion(status, body)) {
        throw std::move(*refusal);
    }
}

bool isVersionError(const std::exception &error)
{
    if (dynamic_cast<const UnsupportedVersionError *>(&error) != nullptr) {
        return true;
    }
    // The text is lowercased before the search, so new entries must be in lower case. The default
    // message of UnsupportedVersionError matches here through "no longer supported".
    static const QStringList kWordings = {
        kVersionNotSupported,
        QStringLiteral("no longer supported"),
        QStringLiteral("version is not recognized"),
        QStringLiteral("please update to the latest version"),
        QStringLiteral("please update the app"),
    };
    const QString text = QString::fromUtf8(error.what()).toLower();
    for (const QString &wording : kWordings) {
        if (text.contains(wording)) {
            return true;
        }
    }
    return false;
}

bool isVersionError(const std::exception_ptr &error)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so it must be answered first.
    if (!error) {
        return false;
    }
    try {
        // An exception_ptr can only be inspected by rethrowing it; the catch then hands the object
        // to the overload above. Anything not derived from std::exception is no version error.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return isVersionError(e);
    } catch (...) {
        return false;
    }
}

QString sessionEndMessage(const QString &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8());
    if (document.isObject()) {
        const QJsonValue message = document.object().value(QLatin1String("message"));
        const QString text = message.isString() ? message.toString() : message.toVariant().toString();
        // The server's text is used only when it speaks of a revoked session, matched in any
        // letter case but returned unchanged. Other messages, and bodies that are not a JSON
        // object, give the general expiry text.
        if (text.toLower().contains(QLatin1String("revoked"))) {
            return text;
        }
    }
    return QStringLiteral("Your session has expired. Please log in again.");
}

} // namespace backend
