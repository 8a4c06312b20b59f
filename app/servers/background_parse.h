#pragma once

#include "app/backend/http_messages.h"
#include "app/servers/parsed_server_list.h"

#include <QCoroTask>

namespace servers {

// Parses the body of a list answer (decoded by its charset) on a worker thread of the global
// pool and completes on the calling thread, so a large catalogue never stalls the window. The
// result is exactly what parseServerListBody gives. The parse touches nothing but its own
// input: no log lines, no shared state; the caller logs once the result is back.
[[nodiscard]] QCoro::Task<ParsedServerList> parseServerListInBackground(backend::HttpResponse response);

} // namespace servers
