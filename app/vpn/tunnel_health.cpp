#include "app/vpn/tunnel_health.h"

namespace vpn {

void TunnelHealth::reset() { m_last.reset(); }

TunnelVerdict TunnelHealth::add(const TrafficSample &sample)
{
    const bool newTunnel = !m_last || sample.rxBytes < m_last->rxBytes || sample.txBytes < m_last->txBytes;
    if (newTunnel) {
        m_last = sample;
        m_firstSeen = sample.at;
        m_rxGrewAt = sample.at;
        m_sentSinceRx = false;
        m_probedAt = sample.at;
        return TunnelVerdict::alive;
    }
    if (sample.rxBytes > m_last->rxBytes) {
        m_rxGrewAt = sample.at;
        m_sentSinceRx = false;
    } else if (sample.txBytes > m_last->txBytes) {
        m_sentSinceRx = true;
    }
    m_last = sample;

    // Without any handshake yet, the session's age counts from the first reading.
    const std::chrono::milliseconds handshakeAt =
        sample.latestHandshake > 0 ? std::chrono::seconds(sample.latestHandshake) : m_firstSeen;
    if (sample.at - handshakeAt > m_limits.handshakeAgeLimit) {
        return TunnelVerdict::dead;
    }
    const std::chrono::milliseconds quiet = sample.at - m_rxGrewAt;
    if (m_sentSinceRx && quiet >= m_limits.deadAfter) {
        return TunnelVerdict::dead;
    }
    // A tunnel that only sends is as quiet as an idle one: only an answer shows the far side
    // is still there. One probe per interval.
    if (quiet >= m_limits.probeInterval && sample.at - m_probedAt >= m_limits.probeInterval) {
        m_probedAt = sample.at;
        return TunnelVerdict::probe;
    }
    return TunnelVerdict::alive;
}

} // namespace vpn
