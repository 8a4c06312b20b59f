#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devbackend {

// One request as the backend received it (Server::requests()).
struct RecordedRequest {
    std::string method;                                          // upper case, e.g. "GET"
    std::string path;                                            // decoded path without the query, e.g. "/api/servers"
    std::string query;                                           // the raw query after "?", "" when none
    std::vector<std::pair<std::string, std::string>> queryItems; // decoded name/value pairs
    std::vector<std::pair<std::string, std::string>> headers;    // as received
    std::string body;                                            // raw bytes
    std::string remoteAddress;                                   // e.g. "127.0.0.1"
    std::string chaos; // what the chaos mode did with it (nameOf(ChaosKind)), "" while it is off

    // The first header named `name`, compared without letter case.
    [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
    [[nodiscard]] bool hasHeader(std::string_view name) const { return header(name).has_value(); }
    // The first query item named `name` (exact match), decoded.
    [[nodiscard]] std::optional<std::string> queryValue(std::string_view name) const;
};

} // namespace devbackend
