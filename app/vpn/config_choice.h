#pragma once

#include "app/servers/vps_server.h"

#include <QString>

namespace vpn {

// The machine a configuration was obtained for, and the configuration text already prepared
// (prepareConfig).
struct ConfigChoice {
    servers::VpsServer machine;
    QString config;
};

} // namespace vpn
