#pragma once

#include <QString>

#include <optional>

#include <sys/types.h>

namespace tunneld {

// Who is on the other end of a Unix socket, as the kernel saw it when the socket connected.
struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

// SO_PEERCRED of a connected Unix socket; none when the kernel cannot tell.
[[nodiscard]] std::optional<PeerCredentials> peerCredentials(int socketDescriptor);

// The id of a group by name; none when there is no such group.
[[nodiscard]] std::optional<gid_t> groupIdOf(const QString &groupName);

// Root may always drive the tunnel; anyone else only as a member of the allowed group, through
// their primary group or the supplementary groups the system lists for their account.
[[nodiscard]] bool mayDriveTunnel(const PeerCredentials &caller, std::optional<gid_t> allowedGroup);

} // namespace tunneld
