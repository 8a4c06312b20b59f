#pragma once

#include <chrono>

namespace locations {

struct LocationsPanelTimings {
    // The forced latency pass while the Home page is shown.
    std::chrono::milliseconds probeInterval{std::chrono::seconds(300)};
    // One probe gives up after this long.
    std::chrono::milliseconds probeLimit{std::chrono::seconds(4)};
    int probeBatchSize = 6;
};

} // namespace locations
