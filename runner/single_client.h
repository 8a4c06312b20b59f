#pragma once

#include "control/instance_claim.h"

#include <QStringList>

namespace runner {

// One client per profile: hands `arguments` to the client already running on the profile they
// name (Forwarded), or takes the profile's control socket for this start (Claimed). Runs before
// any Qt application object exists.
[[nodiscard]] control::InstanceClaim claimProfile(const QStringList &arguments, QString *controlAddress);

} // namespace runner
