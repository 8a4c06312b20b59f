#pragma once

#include "engine/parse_result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace plugins::wireguard {

// A peer's Endpoint: a host name or IP address (IPv6 without its brackets) and a port.
struct WgEndpoint {
    QString host;
    quint16 port = 0;
};

// The [Interface] section. privateKey is a secret: never put it into a log line or a message.
struct WgInterfaceSection {
    QString privateKey;
    QStringList addresses; // as written, e.g. "10.7.0.2/32"
    QStringList dns;       // servers and search domains, as written
    std::optional<int> mtu;
    std::optional<quint16> listenPort;
};

struct WgPeerSection {
    QString publicKey;
    QString presharedKey; // empty when absent; a secret like the private key
    WgEndpoint endpoint;
    QStringList allowedIps;
    std::optional<int> persistentKeepalive; // seconds; none when absent or "off"
};

// A wg-quick configuration text as the tunnel receives it: one [Interface] section
// and at least one [Peer] section of "Key = Value" lines. Section and key names match in
// any letter case; "#" starts a comment.
struct WgQuickConfig {
    WgInterfaceSection interfaceSection;
    QList<WgPeerSection> peers;
};

// Reads and checks a configuration text. On failure the error is one plain-language sentence
// that starts with "Invalid WireGuard configuration: " and names what is wrong; it never
// contains a key. Shared by every tunnel back-end that receives "wgQuickConfig".
[[nodiscard]] engine::ParseResult<WgQuickConfig> parseWgQuickConfig(const QString &text);

// True for a WireGuard key: exactly 32 bytes written in base64 (44 characters, one "=").
[[nodiscard]] bool isWireGuardKey(const QString &text);

} // namespace plugins::wireguard
