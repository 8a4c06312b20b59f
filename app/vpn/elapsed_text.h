#pragma once

#include <QString>

#include <chrono>

namespace vpn {

// The connection time as HH:MM:SS: hours zero-padded to at least two digits (more when
// needed), minutes and seconds to two. 3725 s gives "01:02:05", 100 h 5 s "100:00:05".
// A negative duration (a clock set back) reads as zero.
[[nodiscard]] QString formatElapsed(std::chrono::milliseconds elapsed);

} // namespace vpn
