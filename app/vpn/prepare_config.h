#pragma once

#include <QString>

namespace vpn {

// The DNS line an [Interface] section gets when it names no DNS servers.
inline constexpr auto kDefaultDnsLine = "DNS = 1.1.1.1, 1.0.0.1";

// Normalises a wg-quick configuration from the backend before the tunnel gets it: line feeds
// instead of CR LF (with any carriage returns right before them), the surrounding white space
// trimmed, a DNS line in the [Interface] section, and every [Peer] routing all IPv4 and IPv6
// traffic (AllowedIPs gains "0.0.0.0/0" and "::/0", duplicates and its comment dropped). Lines
// are read as the tunnel reads them, so a comment ("#" to the end) hides neither a section
// header nor the added routes. Every other line is kept exactly. Pure and idempotent: a second
// pass returns its input. A text that is only white space comes back unchanged.
[[nodiscard]] QString prepareConfig(const QString &config);

} // namespace vpn
