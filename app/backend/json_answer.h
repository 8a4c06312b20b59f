#pragma once

#include "app/backend/http_messages.h"

#include <QJsonObject>
#include <QJsonValue>

namespace backend {

// The value when it is a JSON object, otherwise a new empty object, so a response part of the
// wrong shape reads as "no fields" instead of failing.
[[nodiscard]] QJsonObject asJsonObject(const QJsonValue &value);

// The answer's body decoded as JSON in the response's charset. Throws std::runtime_error when
// the body cannot be decoded or is not JSON.
[[nodiscard]] QJsonValue decodeJsonBody(const HttpResponse &response);

// What every backend operation does first with an answer: a refused version is thrown as
// UnsupportedVersionError, then the body is decoded as by decodeJsonBody.
[[nodiscard]] QJsonValue checkedJsonBody(const HttpResponse &response);

// The body's text in its charset, "" when it cannot be decoded; what throwIfUnsupportedVersion
// and log lines take.
[[nodiscard]] QString bodyTextOrEmpty(const HttpResponse &response);

} // namespace backend
