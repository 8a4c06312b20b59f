#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace devbackend {

// The built-in demo catalogue in the shape the client parses, as the two list
// endpoints answer it. Deterministic: the same on every call. Flag picture URLs
// point at `baseUrl` ("/flags/<cc>.svg").
//
// Shared list ({"status": true, "servers": [...]}): 35 countries, each a location with one to
// five city nodes; each node is bound to a VPS group of one to four machines with roles
// (primary, secondary, backup, inactive), health scores and mixed status spellings (true, 1,
// "1", "active", "online"). On purpose, for realism: a location under maintenance (status
// false), a node that is offline, a node whose machines are all offline (the client drops it),
// a location whose only node is down (the client drops the location), a node with only an
// "inactive" machine, a node in the legacy form without a VPS group, nodes without a status,
// "free" and "premium" location types, and non-ASCII names (São Paulo, Zürich, Düsseldorf).
//
// Dedicated list ({"status": true, "dedicated_servers": [...]}): the demo account's dedicated
// IPs in the dedicated form ("vps_server" per node); one of them is offline.
[[nodiscard]] nlohmann::ordered_json demoSharedCatalogue(const std::string &baseUrl);
[[nodiscard]] nlohmann::ordered_json demoDedicatedCatalogue(const std::string &baseUrl);

// The id of the demo account that owns the dedicated locations.
inline constexpr int kDemoUserId = 1;

} // namespace devbackend
