#pragma once

#include <QString>

#include <exception>

namespace vpn {

// The user-facing text of a failure for VpnState.errorMessage: the message of a
// ConfigRequestError or ApiMessageError, else the error's own text; secrets are redacted, so
// a key that slipped into an error never reaches the screen.
[[nodiscard]] QString errorText(const std::exception_ptr &error);

} // namespace vpn
