#pragma once

#include <optional>
#include <string>

namespace devbackend {

// A WireGuard peer that really runs somewhere (a test's network namespace, a developer's own
// server). While one is set, every configuration the backend issues is for it: the client's
// key pair half and tunnel address given with it, the peer's public key and its endpoint, so a
// real tunnel comes up against it instead of a made-up machine.
struct RealPeer {
    std::string clientPrivateKey; // base64, as wg(8) writes it
    std::string clientAddress;    // e.g. "10.214.0.2/32"
    std::string peerPublicKey;    // base64
    std::string endpoint;         // "host:port"
    std::string dns;              // the DNS line's value; "" for none
};

// The configuration text issued for it: all traffic through the peer.
[[nodiscard]] std::string realPeerConfigText(const RealPeer &peer);

// Reads {"client_private_key", "client_address", "peer_public_key", "endpoint", "dns"?} (the
// executable's --real-peer FILE). None with the reason in `error` when a field is missing.
[[nodiscard]] std::optional<RealPeer> parseRealPeer(const std::string &jsonText, std::string &error);

} // namespace devbackend
