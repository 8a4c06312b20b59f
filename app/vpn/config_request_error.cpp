/*
 * Builds the error and tells from its status whether failover may go on.
 */
#include "app/vpn/config_request_error.h"

namespace vpn {

// The base copies the text for what() before m_message takes it over; bases are initialised first.
ConfigRequestError::ConfigRequestError(QString message, std::optional<int> statusCode, std::optional<int> retryAfter)
    : std::runtime_error(message.toStdString()),
      m_message(std::move(message)),
      m_statusCode(statusCode),
      m_retryAfter(retryAfter)
{
}

bool ConfigRequestError::allowsAnotherMachine() const
{
    if (!m_statusCode) {
        return true;
    }
    const int status = *m_statusCode;
    return status == 404 || status == 409 || status == 503 || (status >= 500 && status <= 599);
}

} // namespace vpn
