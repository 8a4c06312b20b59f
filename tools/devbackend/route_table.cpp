/*
 * Finds the handler for a request by comparing path segments and runs it. Patterns and request
 * paths go through the same splitPath(), so both follow the same slash rules. Routes are tried in
 * the order they were added, and the first that fits both path and method wins, so a literal
 * pattern must be added before a parameter pattern that also matches it.
 */
#include "devbackend/route_table.h"

#include "devbackend/route_support.h"
#include "devbackend/text_util.h"

#include <exception>
#include <iostream>
#include <optional>
#include <utility>

namespace devbackend {

namespace {

// Drops empty segments: "/api//servers/" gives "api" and "servers", and "/" gives none.
std::vector<std::string> splitPath(const std::string &path)
{
    std::vector<std::string> segments;
    std::string current;
    for (char c : path) {
        if (c == '/') {
            if (!current.empty()) {
                segments.push_back(std::move(current));
                current.clear();
            }
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) {
        segments.push_back(std::move(current));
    }
    return segments;
}

// The size test keeps "{}" a literal, so a parameter always has a name.
bool isParameter(const std::string &segment)
{
    return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

std::optional<std::map<std::string, std::string>> matchSegments(const std::vector<std::string> &pattern,
                                                                const std::vector<std::string> &path)
{
    if (pattern.size() != path.size()) {
        return std::nullopt;
    }
    std::map<std::string, std::string> params;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (isParameter(pattern[i])) {
            // Strips the braces: "{id}" has 4 characters, and the 2 from index 1 are "id".
            params[pattern[i].substr(1, pattern[i].size() - 2)] = path[i];
        } else if (pattern[i] != path[i]) {
            return std::nullopt;
        }
    }
    return params;
}

} // namespace

void RouteTable::add(std::string method, std::string pattern, RouteHandler handler)
{
    m_routes.push_back(Route{toUpperAscii(method), splitPath(pattern), std::move(handler)});
}

CannedResponse RouteTable::dispatch(const RecordedRequest &request, BackendState &state) const
{
    // Only the matching treats HEAD as GET; the handler still sees the request's own method.
    const std::string method = request.method == "HEAD" ? std::string("GET") : request.method;
    const std::vector<std::string> path = splitPath(request.path);
    std::string allowed;
    for (const Route &route : m_routes) {
        auto params = matchSegments(route.segments, path);
        if (!params) {
            continue;
        }
        if (route.method != method) {
            // The search goes on, since a later route may fit the method. With GET and POST routes
            // on a path, a DELETE collects "GET, POST" for the Allow header.
            allowed += (allowed.empty() ? "" : ", ") + route.method;
            continue;
        }
        try {
            return route.handler(RouteContext{request, std::move(*params), state});
        } catch (const std::exception &e) {
            std::cerr << "zembrel-devbackend: " << request.method << ' ' << request.path << " failed: " << e.what()
                      << '\n';
            // The exception's text goes to stderr only; the client gets a fixed message.
            return messageReply(500, "Server Error");
        }
    }
    if (!allowed.empty()) {
        CannedResponse reply = messageReply(405, "The " + request.method + " method is not supported for this route.");
        reply.headers["Allow"] = allowed;
        return reply;
    }
    return messageReply(404, "Not found.");
}

} // namespace devbackend
