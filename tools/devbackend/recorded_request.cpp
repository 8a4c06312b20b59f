/*
 * Looks up headers and query items by scanning in stored order and returning a copy of the first
 * match, so an empty value stays distinct from an absent one.
 */
#include "devbackend/recorded_request.h"

#include "devbackend/text_util.h"

namespace devbackend {

std::optional<std::string> RecordedRequest::header(std::string_view name) const
{
    for (const auto &[key, value] : headers) {
        if (equalsIgnoreCase(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<std::string> RecordedRequest::queryValue(std::string_view name) const
{
    for (const auto &[key, value] : queryItems) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace devbackend
