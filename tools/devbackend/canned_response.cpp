/*
 * Builds ready-made JSON and text answers, taking over the body unchanged, and looks up their
 * headers.
 */
#include "devbackend/canned_response.h"

#include "devbackend/text_util.h"

#include <utility>

namespace devbackend {

CannedResponse CannedResponse::json(int status, std::string jsonText)
{
    CannedResponse r;
    r.status = status;
    r.headers["Content-Type"] = "application/json";
    r.body = std::move(jsonText);
    return r;
}

CannedResponse CannedResponse::text(int status, std::string text)
{
    CannedResponse r;
    r.status = status;
    r.headers["Content-Type"] = "text/plain; charset=utf-8";
    r.body = std::move(text);
    return r;
}

std::string CannedResponse::header(const std::string &name) const
{
    // The map's own lookup is case-sensitive, so every key is compared: "content-type" finds
    // "Content-Type".
    for (const auto &[key, value] : headers) {
        if (equalsIgnoreCase(key, name)) {
            return value;
        }
    }
    return {};
}

} // namespace devbackend
