/*
 * Wraps either parse outcome in the same variant, so a result carries a list or a reason, not
 * both.
 */
#include "app/servers/parsed_server_list.h"

namespace servers {

ParsedServerList ParsedServerList::accepted(ServerListResponse response)
{
    return ParsedServerList(std::move(response));
}

ParsedServerList ParsedServerList::rejected(QString reason)
{
    return ParsedServerList(CatalogueRejection{std::move(reason)});
}

} // namespace servers
