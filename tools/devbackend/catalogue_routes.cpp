// GET /api/servers and GET /api/dedicated/servers.
#include "devbackend/catalogue_kind.h"
#include "devbackend/demo_catalogue.h"
#include "devbackend/route_support.h"
#include "devbackend/routes.h"

#include <optional>
#include <string>

namespace devbackend {

namespace {

// The fixed query of both list endpoints: platform=windows&type=new.
std::optional<CannedResponse> rejectQuery(const RecordedRequest &request)
{
    // A parameter that is absent differs from the expected text and is refused like a wrong one.
    const auto platform = request.queryValue("platform");
    const auto type = request.queryValue("type");
    if (platform == "windows" && type == "new") {
        return std::nullopt;
    }
    // Both parameters are checked before answering, so one reply names every problem:
    // platform=linux&type=new lists only "platform", while two wrong values list both.
    nlohmann::ordered_json errors = nlohmann::ordered_json::object();
    if (platform != "windows") {
        errors["platform"] = {"The platform must be windows."};
    }
    if (type != "new") {
        errors["type"] = {"The type must be new."};
    }
    return jsonReply(400, nlohmann::ordered_json{
                              {"status", false},
                              {"message", "Invalid query: expected platform=windows&type=new."},
                              {"errors", std::move(errors)},
                          });
}

CannedResponse serveList(const RouteContext &context, CatalogueKind kind)
{
    // Authentication comes before the query, so a call that fails both checks gets the
    // authentication answer.
    if (auto rejection = rejectUnauthenticated(context)) {
        return *rejection;
    }
    if (auto rejection = rejectQuery(context.request)) {
        return *rejection;
    }
    // The body is copied out under the lock, and the answer is built after its release.
    auto custom = context.state.with([kind](const StateData &data) {
        return kind == CatalogueKind::Shared ? data.sharedCatalogueBody : data.dedicatedCatalogueBody;
    });
    // A body that is set but empty still counts as custom and is sent as it is, without a check
    // that it is JSON.
    if (custom) {
        return CannedResponse::json(200, std::move(*custom));
    }
    // The address contains the current port, so it is read for each request.
    const std::string base = context.state.baseUrl();
    return jsonReply(200, kind == CatalogueKind::Shared ? demoSharedCatalogue(base) : demoDedicatedCatalogue(base));
}

} // namespace

void addCatalogueRoutes(RouteTable &table)
{
    table.add("GET", "/api/servers", [](const RouteContext &c) { return serveList(c, CatalogueKind::Shared); });
    table.add("GET", "/api/dedicated/servers",
              [](const RouteContext &c) { return serveList(c, CatalogueKind::Dedicated); });
}

} // namespace devbackend
