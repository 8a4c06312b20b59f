#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace devbackend {

// A WireGuard key pair, both halves in base64 as wg(8) writes them.
struct WireGuardKeyPair {
    std::string privateKey;
    std::string publicKey;
};

// A fresh X25519 key pair from libsodium, the private half clamped as WireGuard does.
[[nodiscard]] WireGuardKeyPair generateWireGuardKeyPair();

// One device's peer on one machine.
struct IssuedPeer {
    WireGuardKeyPair keys;
    std::string address; // e.g. "10.66.0.2"
};

// What the backend has issued: one key pair per machine (its side of the tunnel) and one per
// device and machine, each created the first time it is asked for and kept for the server's
// lifetime. Lives in StateData, so it is reached only under the state's lock.
struct WireGuardIssuance {
    std::map<std::int64_t, WireGuardKeyPair> machineKeys;
    std::map<std::pair<std::string, std::int64_t>, IssuedPeer> peers; // (device id, VPS id)
    std::map<std::int64_t, int> peersPerMachine;

    const WireGuardKeyPair &machineKey(std::int64_t vpsId);
    const IssuedPeer &peer(const std::string &deviceId, std::int64_t vpsId);
};

} // namespace devbackend
