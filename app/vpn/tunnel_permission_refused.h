#pragma once

#include <QString>

#include <stdexcept>

namespace vpn {

// The tunnel plug-in refused to start because the user declined the operating system's own
// permission prompt. The user said no: nothing to report and nothing to retry.
class TunnelPermissionRefused : public std::runtime_error {
public:
    TunnelPermissionRefused() : std::runtime_error("the tunnel was refused permission") {}
};

// The tunnel helper turned this user away: only root and members of its group may start a
// tunnel. Unlike a declined prompt the user can fix this, so it carries what to do; no other
// machine would fare better.
class TunnelHelperRefusedUser : public std::runtime_error {
public:
    TunnelHelperRefusedUser();
};

inline constexpr auto kHelperRefusedUserMessage =
    "This computer's VPN helper only lets members of the group \"zembrel\" start a tunnel. Add your user to it "
    "(sudo adduser $USER zembrel), then log out of the computer and log in again.";

// What a failed "start" says about permission, from the plug-in's error text.
enum class StartRefusal {
    none,          // any other failure
    userDeclined,  // the operating system's permission prompt was declined
    helperRefused, // the tunnel helper's "permission denied" for a user outside its group
};

[[nodiscard]] StartRefusal startRefusalOf(const QString &errorText);

} // namespace vpn
