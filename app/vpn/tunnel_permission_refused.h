#pragma once

#include <stdexcept>

namespace vpn {

// The tunnel plug-in refused to start for lack of permission (the user or the system said no).
class TunnelPermissionRefused : public std::runtime_error {
public:
    TunnelPermissionRefused() : std::runtime_error("the tunnel was refused permission") {}
};

} // namespace vpn
