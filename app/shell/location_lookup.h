#pragma once

#include "app/servers/server.h"

#include <QList>
#include <QString>

#include <optional>

namespace shell {

// The location a person named on the command line: its id, its whole name, or the start of
// exactly one location's name (letter case ignored). Otherwise `problem` says what went wrong
// in words the person can act on.
struct LocationLookup {
    std::optional<servers::Server> location;
    QString problem;
};

[[nodiscard]] LocationLookup findLocation(const QList<servers::Server> &locations, const QString &wanted);

} // namespace shell
