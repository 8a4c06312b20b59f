/*
 * Turns a response body into a JSON value in two steps, charset decoding and then parsing, each of
 * which can throw.
 */
#include "app/backend/json_answer.h"

#include "app/backend/backend_errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <stdexcept>

namespace backend {

QJsonObject asJsonObject(const QJsonValue &value) { return value.isObject() ? value.toObject() : QJsonObject(); }

QJsonValue decodeJsonBody(const HttpResponse &response)
{
    const BodyText text = response.bodyText();
    if (!text.ok()) {
        throw std::runtime_error(("the answer's body cannot be read: " + text.error).toStdString());
    }
    // Wrapped in a list, so a bare scalar ("true", "3") decodes as well as an object or a list.
    QJsonParseError error{};
    // The body "3" parses as "[3]" and yields 3. An empty body gives "[]" and "1,2" gives two
    // elements, so the size check rejects both.
    const QJsonDocument document = QJsonDocument::fromJson("[" + text.text.toUtf8() + "]", &error);
    if (error.error != QJsonParseError::NoError || document.array().size() != 1) {
        throw std::runtime_error(("the answer is not JSON: " + error.errorString()).toStdString());
    }
    return document.array().first();
}

QJsonValue checkedJsonBody(const HttpResponse &response)
{
    // The version check comes before decoding, so a refusal whose body is not JSON is still
    // reported as one.
    throwIfUnsupportedVersion(response.statusCode, bodyTextOrEmpty(response));
    return decodeJsonBody(response);
}

QString bodyTextOrEmpty(const HttpResponse &response)
{
    const BodyText text = response.bodyText();
    return text.ok() ? text.text : QString();
}

} // namespace backend
