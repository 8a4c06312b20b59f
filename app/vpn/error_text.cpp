/*
 * Finds the exception's type by rethrowing it and redacts the text it yields.
 */
#include "app/vpn/error_text.h"

#include "app/backend/backend_errors.h"
#include "app/core/secret_redaction.h"
#include "app/vpn/config_request_error.h"

namespace vpn {

QString errorText(const std::exception_ptr &error)
{
    QString text;
    try {
        // `error` must hold an exception. The std::exception handler comes after the specific
        // ones, or it would take a ConfigRequestError first.
        std::rethrow_exception(error);
    } catch (const ConfigRequestError &failure) {
        text = failure.message();
    } catch (const backend::ApiMessageError &failure) {
        text = failure.message();
    } catch (const std::exception &failure) {
        text = QString::fromUtf8(failure.what());
    } catch (...) {
        text = QStringLiteral("unknown error");
    }
    return core::redactSecrets(text);
}

} // namespace vpn
