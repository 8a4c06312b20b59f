#pragma once

#include "devbackend/backend_state.h"
#include "devbackend/canned_response.h"
#include "devbackend/recorded_request.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace devbackend {

// What a route handler gets: the request, the values of the pattern's "{name}" segments and
// the backend state.
struct RouteContext {
    const RecordedRequest &request;
    std::map<std::string, std::string> params;
    BackendState &state;
};

using RouteHandler = std::function<CannedResponse(const RouteContext &)>;

// The backend's routes: (method, path pattern) -> handler. A pattern is a path whose segments
// are literal or "{name}" (one non-empty segment), e.g. "/api/devices/{id}/remove".
// HEAD requests use the GET routes.
class RouteTable final {
public:
    void add(std::string method, std::string pattern, RouteHandler handler);

    // Runs the matching handler. No pattern matches the path: 404 JSON. A pattern matches but
    // not for this method: 405 JSON with an "Allow" header. A handler that throws: 500 JSON.
    [[nodiscard]] CannedResponse dispatch(const RecordedRequest &request, BackendState &state) const;

private:
    struct Route {
        std::string method;
        std::vector<std::string> segments;
        RouteHandler handler;
    };
    std::vector<Route> m_routes;
};

} // namespace devbackend
