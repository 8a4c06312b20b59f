#pragma once

#include "app/servers/home_state.h"
#include "app/servers/vps_server.h"

#include <QString>

#include <optional>

namespace vpn {

// The machine an address (a domain, an IP, or a text such as a URL that contains one) points
// at. Dedicated locations first, then shared ones, location by location, node by node: the
// first machine whose domain or ip equals the address; failing that, the first whose
// non-empty domain or ip the address contains. None for an empty address.
[[nodiscard]] std::optional<servers::VpsServer> findVpsByAddress(const servers::HomeState &home,
                                                                 const QString &address);

} // namespace vpn
