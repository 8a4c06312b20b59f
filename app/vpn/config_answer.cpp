/*
 * Turns the endpoint's answers into a ConfigAnswer or an error with a text for the user.
 * readConfigSuccess takes a 200 body and configErrorForStatus the other statuses; both decode the
 * body as a JSON object and read its values through textOf, so a field of an unexpected type still
 * yields text. The error's status matters beyond the text, as
 * ConfigRequestError::allowsAnotherMachine decides on it.
 */
#include "app/vpn/config_answer.h"

#include "app/backend/json_answer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

namespace vpn {

namespace {

namespace messages = config_messages;

// Gives none for a body that does not parse, such as an HTML error page, and for JSON whose top
// level is not an object.
std::optional<QJsonObject> decodeObject(const QString &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8());
    if (!document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

// Any JSON value as text: strings as they are, numbers and booleans written out, null and
// undefined as "".
QString textOf(const QJsonValue &value)
{
    if (value.isString()) {
        return value.toString();
    }
    // A QVariant list or map has no text form, so these are written as compact JSON: [1, 2] gives
    // "[1,2]".
    if (value.isArray() || value.isObject()) {
        return QString::fromUtf8(value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                                 : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return value.toVariant().toString();
}

bool isPresent(const QJsonValue &value) { return !value.isUndefined() && !value.isNull(); }

// The message of a failed answer: a non-empty "message" list joined with spaces, else a
// non-empty "message" text, else "error", else the default.
QString failureMessage(const QString &body)
{
    const std::optional<QJsonObject> object = decodeObject(body);
    if (!object) {
        return QString::fromLatin1(messages::kDefaultFailure);
    }
    const QJsonValue message = object->value(QStringLiteral("message"));
    if (message.isArray() && !message.toArray().isEmpty()) {
        QStringList pieces;
        for (const QJsonValue &piece : message.toArray()) {
            pieces.append(textOf(piece));
        }
        return pieces.join(QLatin1Char(' '));
    }
    if (isPresent(message) && !textOf(message).isEmpty()) {
        return textOf(message);
    }
    const QJsonValue error = object->value(QStringLiteral("error"));
    if (isPresent(error)) {
        return textOf(error);
    }
    return QString::fromLatin1(messages::kDefaultFailure);
}

std::optional<int> wholeSeconds(const QString &header)
{
    // Nine digits at most, so the number fits an int: 999999999 is below 2147483647. "-5", "1.5"
    // and the date form that Retry-After may also have give none.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    const QString trimmed = header.trimmed();
    if (!digits.match(trimmed).hasMatch()) {
        return std::nullopt;
    }
    return trimmed.toInt();
}

} // namespace

ConfigAnswer readConfigSuccess(const QString &body)
{
    const std::optional<QJsonObject> object = decodeObject(body);
    // Strict on type: a "status" of "true" or 1 is a failure, even with a configuration beside it.
    if (object && object->value(QStringLiteral("status")) == QJsonValue(true)) {
        const QJsonObject data = backend::asJsonObject(object->value(QStringLiteral("data")));
        const QJsonValue config = data.value(QStringLiteral("config"));
        if (!isPresent(config) || textOf(config).isEmpty()) {
            // Status 200 goes along, for which allowsAnotherMachine answers false.
            throw ConfigRequestError(QString::fromLatin1(messages::kInvalidDetails), 200);
        }
        ConfigAnswer answer{.config = textOf(config), .ip = std::nullopt, .clientName = std::nullopt};
        // A null counts as absent, while an empty text is kept as an empty value.
        if (isPresent(data.value(QStringLiteral("ip")))) {
            answer.ip = textOf(data.value(QStringLiteral("ip")));
        }
        if (isPresent(data.value(QStringLiteral("client_name")))) {
            answer.clientName = textOf(data.value(QStringLiteral("client_name")));
        }
        return answer;
    }
    const QJsonValue message = object ? object->value(QStringLiteral("message")) : QJsonValue();
    throw ConfigRequestError(isPresent(message) ? textOf(message) : QString::fromLatin1(messages::kDefaultFailure),
                             200);
}

backend::UnsupportedVersionError refusalOf426(const QString &body)
{
    if (std::optional<backend::UnsupportedVersionError> refusal = backend::parseUnsupportedVersion(426, body)) {
        return *refusal;
    }
    return backend::UnsupportedVersionError(QString::fromLatin1(messages::kVersionRefused));
}

// 404 and 503 get fixed texts whatever the body says; 401, 403, 409 and 422 pass on the server's
// own message.
ConfigRequestError configErrorForStatus(int status, const QString &body, const QString &retryAfter)
{
    switch (status) {
    case 401:
        return ConfigRequestError(failureMessage(body), status);
    case 404:
        return ConfigRequestError(QString::fromLatin1(messages::kNotAvailable), status);
    case 426:
        return ConfigRequestError(refusalOf426(body).message(), status);
    case 429: {
        // A header of "30" gives "... in 30 seconds." and retryAfter 30; an unusable one gives the
        // fixed text and no retryAfter.
        const std::optional<int> seconds = wholeSeconds(retryAfter);
        const QString message = seconds
                                    ? QStringLiteral("Too many requests. Please try again in %1 seconds.").arg(*seconds)
                                    : QString::fromLatin1(messages::kRateLimitedNoNumber);
        return ConfigRequestError(message, status, seconds);
    }
    case 503:
        return ConfigRequestError(QString::fromLatin1(messages::kServiceUnavailable), status);
    case 403:
    case 409:
    case 422:
        return ConfigRequestError(failureMessage(body), status);
    default:
        break;
    }
    // Other statuses show their number: 500 with {"message": "Down"} reads "Down (HTTP 500)".
    return ConfigRequestError(failureMessage(body) + QStringLiteral(" (HTTP %1)").arg(status), status);
}

} // namespace vpn
