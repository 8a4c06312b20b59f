#pragma once

#include "app/backend/http_request.h"

namespace backend {

// A new map with the four headers every backend request carries.
[[nodiscard]] HttpHeaders commonHeaders();

// commonHeaders() plus "Authorization": "Bearer " followed by `token`.
[[nodiscard]] HttpHeaders authHeaders(const QString &token);

} // namespace backend
