#pragma once

#include "plugins/wireguard/tunnel_backend.h"

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace tunneld {

// What the tunnel carried so far, summed over its peers, as WireGuard counts it (encrypted bytes,
// keepalives and handshakes included): the same record the plug-in hands the client.
using plugins::wireguard::TunnelTraffic;

// Reads what `wg show INTERFACE dump` prints: the interface's own line (four fields), then one
// line per peer with its latest handshake, received and sent bytes in fields five to seven.
// None when no line is either (not wg's output).
[[nodiscard]] std::optional<TunnelTraffic> parseWgDump(const QByteArray &dump);

} // namespace tunneld
