/*
 * Builds JSON answers and checks access tokens for the route handlers. A result from
 * rejectUnauthenticated() is the answer to send; none means the handler may go on.
 */
#include "devbackend/route_support.h"

#include "devbackend/text_util.h"

namespace devbackend {

CannedResponse jsonReply(int status, const nlohmann::ordered_json &value)
{
    // Invalid UTF-8 inside a value is replaced rather than thrown on.
    return CannedResponse::json(status, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

CannedResponse messageReply(int status, const std::string &message)
{
    return jsonReply(status, nlohmann::ordered_json{{"status", false}, {"message", message}});
}

std::optional<std::string> bearerToken(const RecordedRequest &request)
{
    const auto header = request.header("Authorization");
    if (!header) {
        return std::nullopt;
    }
    // This view points into the header string, so the token is copied before that goes out of
    // scope.
    std::string_view value = trimmed(*header);
    constexpr std::string_view scheme = "bearer ";
    // The scheme includes its space, so a trimmed "Bearer" without a token has 6 characters
    // against 7 and yields none.
    if (value.size() < scheme.size() || !equalsIgnoreCase(value.substr(0, scheme.size()), scheme)) {
        return std::nullopt;
    }
    return std::string(trimmed(value.substr(scheme.size())));
}

std::optional<CannedResponse> rejectUnauthenticated(const RouteContext &context)
{
    const auto token = bearerToken(context.request);
    // The token is tested first because the lookup dereferences it.
    const bool accepted = token && !token->empty() && context.state.with([&](const StateData &data) {
        return data.accessTokens.count(*token) > 0;
    });
    if (accepted) {
        return std::nullopt;
    }
    return messageReply(401, "Unauthenticated.");
}

} // namespace devbackend
