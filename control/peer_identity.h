#pragma once

#include <QtGlobal>

namespace control {

// Whether the process on the other end of a connected control socket runs as this process's
// user, as the kernel saw it when the socket connected (SO_PEERCRED). Anyone else, root
// included, is refused: the client acts on the user's account and tunnel. On Windows the pipe's
// access list already names only the user, so every peer that got in qualifies.
[[nodiscard]] bool peerIsThisUser(qintptr socketDescriptor);

} // namespace control
