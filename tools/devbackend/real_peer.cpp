/*
 * Reads a WireGuard peer from JSON and writes the client configuration for it. The parser insists
 * on four non-empty fields, while the writer checks only the DNS value and inserts the others as
 * they are.
 */
#include "devbackend/real_peer.h"

#include <nlohmann/json.hpp>

namespace devbackend {

std::string realPeerConfigText(const RealPeer &peer)
{
    std::string text =
        "[Interface]\nPrivateKey = " + peer.clientPrivateKey + "\nAddress = " + peer.clientAddress + "\n";
    if (!peer.dns.empty()) {
        text += "DNS = " + peer.dns + "\n";
    }
    text += "\n[Peer]\nPublicKey = " + peer.peerPublicKey + "\nEndpoint = " + peer.endpoint
            + "\nAllowedIPs = 0.0.0.0/0\nPersistentKeepalive = 25\n";
    return text;
}

std::optional<RealPeer> parseRealPeer(const std::string &jsonText, std::string &error)
{
    // With exceptions turned off, malformed text gives a discarded value, which is no object, so
    // it gets the same error as valid JSON like "[]".
    const nlohmann::json value = nlohmann::json::parse(jsonText, nullptr, false);
    if (!value.is_object()) {
        error = "the real peer must be a JSON object";
        return std::nullopt;
    }
    // A field that is absent, not a string or empty counts as missing: an error if required,
    // otherwise an empty string.
    const auto field = [&](const char *name, bool required) -> std::optional<std::string> {
        const auto found = value.find(name);
        if (found != value.end() && found->is_string() && !found->get<std::string>().empty()) {
            return found->get<std::string>();
        }
        if (required) {
            error = std::string("the real peer needs \"") + name + "\"";
            return std::nullopt;
        }
        return std::string();
    };
    RealPeer peer;
    // Pairs each required key with the member it fills; the first one missing ends the parse and
    // is named in the error.
    for (const auto &[name, target] :
         {std::pair{"client_private_key", &peer.clientPrivateKey}, std::pair{"client_address", &peer.clientAddress},
          std::pair{"peer_public_key", &peer.peerPublicKey}, std::pair{"endpoint", &peer.endpoint}}) {
        const std::optional<std::string> text = field(name, true);
        if (!text) {
            return std::nullopt;
        }
        *target = *text;
    }
    peer.dns = field("dns", false).value_or(std::string());
    return peer;
}

} // namespace devbackend
