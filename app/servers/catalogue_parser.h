#pragma once

#include "app/servers/catalogue_split.h"
#include "app/servers/parsed_server_list.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>

namespace servers {

// Parses the answer of either list endpoint. Lenient about missing values; drops every
// machine, node and location that cannot be used (bottom-up, keeping order); refuses the
// whole list when a required id or group name is missing or malformed, a platform flag is not
// a boolean, or "created_at" is not an ISO-8601 time. `parsedAt` stands in for a missing
// "created_at".
[[nodiscard]] ParsedServerList parseServerList(const QJsonObject &answer,
                                               const QDateTime &parsedAt = QDateTime::currentDateTimeUtc());

// The body of a successful list answer: it must decode to a JSON object, then as above. From
// `splitFrom` bytes on, the answer is decoded and read in two halves at once (catalogue_split.h).
[[nodiscard]] ParsedServerList parseServerListBody(const QByteArray &body,
                                                   const QDateTime &parsedAt = QDateTime::currentDateTimeUtc(),
                                                   qsizetype splitFrom = kCatalogueBytesWorthSplitting);

} // namespace servers
