#pragma once

#include <chrono>

namespace tunneld {

// How many callers the helper serves at once, and how long one may stay silent: a member of the
// helper's group must not be able to use up what everyone needs to reach the tunnel.
struct ControlLimits {
    int maxClients = 16;
    int maxClientsPerUser = 4;
    // A connection that sent nothing for this long is closed, unless it holds the tunnel or
    // waits for an answer.
    std::chrono::milliseconds idleTimeout{60000};
    // File descriptors kept free for the tools a stop or a lifted block runs (each run of ip,
    // wg or nft takes several for its pipes): no caller is served into this reserve.
    int reservedDescriptors = 16;
};

} // namespace tunneld
