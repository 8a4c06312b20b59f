#pragma once

#include <chrono>
#include <optional>

#include <QtGlobal>

namespace vpn {

// One reading of the tunnel's counters.
struct TrafficSample {
    std::chrono::milliseconds at{0}; // wall-clock time of the reading, since the Unix epoch
    qint64 rxBytes = 0;
    qint64 txBytes = 0;
    qint64 latestHandshake = 0; // Unix seconds of the last completed handshake; 0 = none yet
};

// The values are VpnTimings' (vpn_timings.h).
struct TunnelHealthLimits {
    // Sending that draws no answer for this long means the far side is gone.
    std::chrono::milliseconds deadAfter{0};
    // Nothing received for this long: ask for one packet that draws an answer.
    std::chrono::milliseconds probeInterval{0};
    // Without a handshake for longer than this, the session has expired and nothing gets through.
    std::chrono::milliseconds handshakeAgeLimit{0};
};

enum class TunnelVerdict {
    alive,
    probe, // alive so far; send a probe so the next readings can tell
    dead,
};

// Decides from successive counter readings whether a tunnel still carries traffic. Pure: it
// only sees the samples it is given, so the caller owns the clock, the reads and the probes.
class TunnelHealth final {
public:
    explicit TunnelHealth(TunnelHealthLimits limits) : m_limits(limits) {}

    // Takes the next reading. Counters that went backwards belong to a new tunnel: the rules
    // start again from that reading.
    [[nodiscard]] TunnelVerdict add(const TrafficSample &sample);
    // Forgets every reading (a new connection).
    void reset();

private:
    TunnelHealthLimits m_limits;
    std::optional<TrafficSample> m_last;
    std::chrono::milliseconds m_firstSeen{0};
    // When the receive counter last grew (or the first reading).
    std::chrono::milliseconds m_rxGrewAt{0};
    // Whether something was sent since then.
    bool m_sentSinceRx = false;
    std::chrono::milliseconds m_probedAt{0};
};

} // namespace vpn
