#pragma once

#include "app/servers/home_state.h"

#include <QList>
#include <QString>

namespace servers {

// The machines a connect attempt tries, in order, when the preferred one cannot be served:
// the preferred machine, the rest of its node, the other active nodes of its location, then
// the best machine of every other active location of the same type in the same list.
// No id appears twice and no id of 0 or less appears at all. When no node holds the
// preferred id, the list holds only a stand-in for it (id and domain as given).
[[nodiscard]] QList<VpsServer> connectionCandidates(const HomeState &state, qint64 preferredVpsId,
                                                    const QString &preferredDomain);

} // namespace servers
