/*
 * Decides whether a connected process may control the tunnel. The kernel supplies the caller's
 * ids, the configured group name is resolved to an id, and mayDriveTunnel() compares the two.
 * Look-ups that fail give no id or a refusal.
 */
#include "tunneld/peer_credentials.h"

#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace tunneld {

namespace {

// Generous buffer for the reentrant account look-ups.
constexpr std::size_t kLookupBuffer = 16 * 1024;

} // namespace

std::optional<PeerCredentials> peerCredentials(int socketDescriptor)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof credentials) {
        return std::nullopt;
    }
    return PeerCredentials{credentials.pid, credentials.uid, credentials.gid};
}

std::optional<gid_t> groupIdOf(const QString &groupName)
{
    group entry{};
    group *found = nullptr;
    std::vector<char> buffer(kLookupBuffer);
    const QByteArray name = groupName.toUtf8();
    // getgrnam_r() returns 0 for an unknown name as well and reports it only through a null
    // `found`, so both are tested.
    if (getgrnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
        return std::nullopt;
    }
    return found->gr_gid;
}

bool mayDriveTunnel(const PeerCredentials &caller, std::optional<gid_t> allowedGroup)
{
    if (caller.uid == 0) {
        return true;
    }
    if (!allowedGroup) {
        return false;
    }
    // The primary group comes from the socket's credentials, which spares the account look-up
    // below.
    if (caller.gid == *allowedGroup) {
        return true;
    }
    passwd account{};
    passwd *found = nullptr;
    std::vector<char> buffer(kLookupBuffer);
    if (getpwuid_r(caller.uid, &account, buffer.data(), buffer.size(), &found) != 0 || !found) {
        return false;
    }
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // When the array is too small, getgrouplist() returns -1 and stores the needed size in
    // `count`. With 70 groups, the first call fails, the array grows to 70 and the second call
    // fills it.
    if (getgrouplist(found->pw_name, caller.gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (getgrouplist(found->pw_name, caller.gid, groups.data(), &count) < 0) {
            return false;
        }
    }
    // Cuts off the unused entries, which are zero and would otherwise match an allowed group with
    // id 0.
    groups.resize(static_cast<std::size_t>(count));
    for (const gid_t group : groups) {
        if (group == *allowedGroup) {
            return true;
        }
    }
    return false;
}

} // namespace tunneld
