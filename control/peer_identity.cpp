/*
 * Compares the user the kernel recorded for the socket's peer with this process's effective user.
 */
#include "control/peer_identity.h"

#ifndef _WIN32
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace control {

bool peerIsThisUser(qintptr socketDescriptor)
{
#ifdef _WIN32
    Q_UNUSED(socketDescriptor);
    return true;
#else
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // A short answer could leave uid at its initial 0, which is root's.
    if (getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof credentials) {
        return false;
    }
    return credentials.uid == geteuid();
#endif
}

} // namespace control
