/*
 * Builds the prefixed text from the bare message, as UTF-8 for what() and as a QString for
 * toString().
 */
#include "app/backend/api_message_error.h"

namespace backend {

namespace {
const QString kPrefix = QStringLiteral("Exception: ");
}

ApiMessageError::ApiMessageError(const QString &message)
    : std::runtime_error((kPrefix + message).toStdString()), m_message(message)
{
}

QString ApiMessageError::toString() const { return kPrefix + m_message; }

} // namespace backend
