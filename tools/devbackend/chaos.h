#pragma once

#include "devbackend/canned_response.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

namespace devbackend {

// How the chaotic backend treats one request.
enum class ChaosKind {
    Normal,      // the answer it would have given anyway
    Late,        // that answer, but only after ChaosSettings::lateBy
    Dropped,     // the connection closed without any answer
    Truncated,   // the headers promise the whole body; half of it comes, then the connection closes
    Malformed,   // status and headers as usual, the body cut in half and sent as if complete
    ServerError, // 500 with a JSON message
    BadGateway,  // 502 with a proxy's HTML page
    Unavailable, // 503 with a JSON message
    RateLimited, // 429 with Retry-After
};

// The kind's name as the request log and the executable print it, e.g. "bad-gateway".
[[nodiscard]] std::string_view nameOf(ChaosKind kind);

// Relative weights of the kinds; a kind of weight 0 never happens. The three 5xx kinds share
// `serverErrors` equally.
struct ChaosMix {
    unsigned normal = 4;
    unsigned late = 1;
    unsigned dropped = 1;
    unsigned truncated = 1;
    unsigned malformed = 1;
    unsigned serverErrors = 2;
    unsigned rateLimited = 1;
};

struct ChaosSettings {
    std::uint64_t seed = 1;
    ChaosMix mix{};
    // Longer than every time limit of the client (the longest is 30 s); tests that shorten the
    // client's limits shorten this too, to just beyond them.
    std::chrono::milliseconds lateBy{std::chrono::seconds(35)};
    int retryAfterSeconds = 2;
};

// The answer `normal` turned into what `kind` sends instead.
[[nodiscard]] CannedResponse chaoticAnswer(ChaosKind kind, CannedResponse normal, const ChaosSettings &settings);

// The seeded draw of one kind per request. Thread-safe; the same seed and mix give the same
// sequence of kinds, handed to requests in the order they arrive.
class ChaosDice final {
public:
    // Off by default: every draw is Normal and nothing is counted.
    void set(std::optional<ChaosSettings> settings);
    [[nodiscard]] std::optional<ChaosSettings> settings() const;

    // None while chaos is off.
    [[nodiscard]] std::optional<ChaosKind> draw();

private:
    mutable std::mutex m_mutex;
    std::optional<ChaosSettings> m_settings;
    std::uint64_t m_state = 0;
};

} // namespace devbackend
