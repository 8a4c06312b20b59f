// GET /ip: the public-IP echo service.
#include "devbackend/route_support.h"
#include "devbackend/routes.h"

namespace devbackend {

namespace {

CannedResponse echoAddress(const RouteContext &context)
{
    return CannedResponse::text(200, context.request.remoteAddress);
}

} // namespace

void addIpRoutes(RouteTable &table) { table.add("GET", "/ip", echoAddress); }

} // namespace devbackend
