#pragma once

#include <chrono>

namespace servers {

// Every duration of the location selection; tests run the real procedures with short ones.
struct HomeTimings {
    // A forced load, or a failed one, that leaves the shared list empty is tried once more
    // after this pause.
    std::chrono::milliseconds emptyListRetryDelay{700};
};

} // namespace servers
