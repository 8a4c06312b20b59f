#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace tunneld {

// What the tunnel carried so far, summed over its peers, as WireGuard counts it: bytes received
// and sent (encrypted, including keepalives and handshakes) and the latest handshake in seconds
// since the epoch (0: none yet).
struct TunnelTraffic {
    qint64 rxBytes = 0;
    qint64 txBytes = 0;
    qint64 latestHandshake = 0;

    friend bool operator==(const TunnelTraffic &, const TunnelTraffic &) = default;
};

// Reads what `wg show INTERFACE dump` prints: the interface's own line (four fields), then one
// line per peer with its latest handshake, received and sent bytes in fields five to seven.
// None when no line is either (not wg's output).
[[nodiscard]] std::optional<TunnelTraffic> parseWgDump(const QByteArray &dump);

} // namespace tunneld
