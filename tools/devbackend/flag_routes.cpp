// GET /flags/<cc>.svg: the flag pictures the catalogue's "image" URLs point at.
#include "devbackend/flag_svg.h"
#include "devbackend/route_support.h"
#include "devbackend/routes.h"
#include "devbackend/text_util.h"

#include <cctype>
#include <string>

namespace devbackend {

namespace {

CannedResponse flag(const RouteContext &context)
{
    const std::string &file = context.params.at("file");
    constexpr std::string_view suffix = ".svg";
    const bool wellFormed = file.size() == 2 + suffix.size() && file.ends_with(suffix)
                            && std::isalpha(static_cast<unsigned char>(file[0]))
                            && std::isalpha(static_cast<unsigned char>(file[1]));
    if (!wellFormed) {
        return messageReply(404, "Not found.");
    }
    CannedResponse reply;
    reply.headers["Content-Type"] = "image/svg+xml";
    reply.headers["Cache-Control"] = "public, max-age=86400";
    reply.body = flagSvg(toLowerAscii(file.substr(0, 2)));
    return reply;
}

} // namespace

void addFlagRoutes(RouteTable &table) { table.add("GET", "/flags/{file}", flag); }

} // namespace devbackend
