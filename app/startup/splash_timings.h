#pragma once

#include <chrono>

namespace startup {

// Every wait of the splash flow; tests shorten them.
struct SplashTimings {
    std::chrono::milliseconds firstPause{400};          // before the version check
    std::chrono::milliseconds minimumShown{2000};       // the splash stays at least this long
    std::chrono::milliseconds reachabilityLookup{2000}; // name look-up of the reachability host
};

} // namespace startup
