#pragma once

#include <QJsonValue>

// Two readings of a "status" value. Nodes and machines count as up unless the backend says
// otherwise; locations and list answers count as down unless it says they are up.
namespace servers {

// Status of a node or a machine: a boolean as is; a number is true when it equals 1; text
// (trimmed, any letter case) is true when it is "1", "true", "active" or "online"; any other
// value, missing and null included, is true.
[[nodiscard]] bool isTruthyStatus(const QJsonValue &value);

// Status of a location and of a list answer: a boolean as is, the integer 1 is true,
// anything else (missing included) is false.
[[nodiscard]] bool isLocationStatus(const QJsonValue &value);

} // namespace servers
