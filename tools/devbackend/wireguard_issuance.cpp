/*
 * Creates WireGuard key pairs with libsodium on first demand and remembers them: one pair per
 * machine, and one pair with a tunnel address per device and machine. Later calls with the same
 * ids return the stored entry, so a device's configuration stays stable. The lookups change the
 * maps and take no lock themselves, so callers must serialise them.
 */
#include "devbackend/wireguard_issuance.h"

#include <sodium.h>

#include <array>
#include <stdexcept>

namespace devbackend {

namespace {

std::string base64Of(const unsigned char *bytes, std::size_t size)
{
    // The length includes the terminating NUL: a 32-byte key needs 45, leaving 44 characters.
    std::string text(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1); // the terminating NUL
    return text;
}

// The tunnel's address for the n-th device on a machine: one /16 per machine (modulo 64).
std::string peerAddress(std::int64_t vpsId, int index)
{
    // Index 0 gives host 2; index 254 gives host 256, which carries into the third part as 1 and
    // 0. Machines 3 and 67 share the second part 67.
    const int host = index + 2; // .1 is the machine's own side
    return "10." + std::to_string(64 + vpsId % 64) + "." + std::to_string(host / 256) + "."
           + std::to_string(host % 256);
}

} // namespace

WireGuardKeyPair generateWireGuardKeyPair()
{
    // Repeated calls are fine: libsodium returns 1 when already initialised, and only a negative
    // result is a failure.
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium could not be initialised");
    }
    std::array<unsigned char, crypto_scalarmult_SCALARBYTES> secret{};
    std::array<unsigned char, crypto_scalarmult_BYTES> shared{};
    randombytes_buf(secret.data(), secret.size());
    // Standard X25519 clamping: the lowest three bits and the top bit are cleared and the second
    // highest is set, so the last byte lies between 64 and 127.
    secret[0] &= 248;
    secret[31] &= 127;
    secret[31] |= 64;
    if (crypto_scalarmult_base(shared.data(), secret.data()) != 0) {
        throw std::runtime_error("no public key for a WireGuard private key");
    }
    WireGuardKeyPair pair{base64Of(secret.data(), secret.size()), base64Of(shared.data(), shared.size())};
    sodium_memzero(secret.data(), secret.size());
    return pair;
}

const WireGuardKeyPair &WireGuardIssuance::machineKey(std::int64_t vpsId)
{
    auto found = machineKeys.find(vpsId);
    if (found == machineKeys.end()) {
        found = machineKeys.emplace(vpsId, generateWireGuardKeyPair()).first;
    }
    return found->second;
}

const IssuedPeer &WireGuardIssuance::peer(const std::string &deviceId, std::int64_t vpsId)
{
    const auto key = std::make_pair(deviceId, vpsId);
    auto found = peers.find(key);
    if (found == peers.end()) {
        // A new machine's counter starts at 0 and advances only for a new device, so no two
        // devices on one machine get the same index.
        const int index = peersPerMachine[vpsId]++;
        found = peers.emplace(key, IssuedPeer{generateWireGuardKeyPair(), peerAddress(vpsId, index)}).first;
    }
    return found->second;
}

} // namespace devbackend
