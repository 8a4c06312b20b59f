#pragma once

#include "devbackend/canned_response.h"
#include "devbackend/route_table.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace devbackend {

// Helpers the route files share.

// `value` as compact UTF-8 JSON with "Content-Type: application/json".
[[nodiscard]] CannedResponse jsonReply(int status, const nlohmann::ordered_json &value);
// The envelope of a failure: {"status": false, "message": message}.
[[nodiscard]] CannedResponse messageReply(int status, const std::string &message);

// The bearer token of the request: the "Authorization" header's value after the scheme
// "Bearer" (any letter case), trimmed; none when absent or another scheme.
[[nodiscard]] std::optional<std::string> bearerToken(const RecordedRequest &request);
// None when the request carries an accepted access token; otherwise the 401 answer
// {"status": false, "message": "Unauthenticated."}.
[[nodiscard]] std::optional<CannedResponse> rejectUnauthenticated(const RouteContext &context);

} // namespace devbackend
