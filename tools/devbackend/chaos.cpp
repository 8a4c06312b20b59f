#include "devbackend/chaos.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace devbackend {

namespace {

// What a reverse proxy in front of the backend answers when the backend behind it is gone.
constexpr std::string_view kBadGatewayPage = "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n"
                                             "<center><h1>502 Bad Gateway</h1></center>\r\n</body>\r\n</html>\r\n";

// splitmix64: small, fast, and the same sequence on every platform (the standard library's
// distributions are not).
std::uint64_t nextRandom(std::uint64_t &state)
{
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30U)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27U)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31U);
}

} // namespace

std::string_view nameOf(ChaosKind kind)
{
    switch (kind) {
    case ChaosKind::Normal:
        return "normal";
    case ChaosKind::Late:
        return "late";
    case ChaosKind::Dropped:
        return "dropped";
    case ChaosKind::Truncated:
        return "truncated";
    case ChaosKind::Malformed:
        return "malformed";
    case ChaosKind::ServerError:
        return "server-error";
    case ChaosKind::BadGateway:
        return "bad-gateway";
    case ChaosKind::Unavailable:
        return "unavailable";
    case ChaosKind::RateLimited:
        return "rate-limited";
    }
    return "unknown";
}

CannedResponse chaoticAnswer(ChaosKind kind, CannedResponse normal, const ChaosSettings &settings)
{
    switch (kind) {
    case ChaosKind::Normal:
        return normal;
    case ChaosKind::Late:
        normal.delay = std::max(normal.delay, settings.lateBy);
        return normal;
    case ChaosKind::Dropped:
        normal.dropConnection = true;
        return normal;
    case ChaosKind::Truncated:
        // An empty body cannot be cut short; the nearest thing is no answer at all.
        if (normal.body.empty()) {
            normal.dropConnection = true;
        } else {
            normal.cutBodyAt = normal.body.size() / 2;
        }
        return normal;
    case ChaosKind::Malformed:
        normal.body = normal.body.size() < 2 ? std::string("{") : normal.body.substr(0, normal.body.size() / 2);
        normal.bodyStall = {};
        return normal;
    case ChaosKind::ServerError:
        return CannedResponse::json(500, R"({"message":"Server Error"})");
    case ChaosKind::BadGateway:
        return CannedResponse{
            .status = 502, .headers = {{"Content-Type", "text/html"}}, .body = std::string(kBadGatewayPage)};
    case ChaosKind::Unavailable:
        return CannedResponse::json(503, R"({"message":"Service Unavailable"})");
    case ChaosKind::RateLimited: {
        CannedResponse limited = CannedResponse::json(429, R"({"message":"Too Many Attempts."})");
        limited.headers["Retry-After"] = std::to_string(settings.retryAfterSeconds);
        return limited;
    }
    }
    return normal;
}

void ChaosDice::set(std::optional<ChaosSettings> settings)
{
    std::lock_guard lock(m_mutex);
    m_settings = std::move(settings);
    m_state = m_settings ? m_settings->seed : 0;
}

std::optional<ChaosSettings> ChaosDice::settings() const
{
    std::lock_guard lock(m_mutex);
    return m_settings;
}

std::optional<ChaosKind> ChaosDice::draw()
{
    std::lock_guard lock(m_mutex);
    if (!m_settings) {
        return std::nullopt;
    }
    const ChaosMix &mix = m_settings->mix;
    // A 5xx weight is split into three equal parts by tripling every other weight.
    const std::array<std::pair<ChaosKind, std::uint64_t>, 9> weights{{
        {ChaosKind::Normal, 3ULL * mix.normal},
        {ChaosKind::Late, 3ULL * mix.late},
        {ChaosKind::Dropped, 3ULL * mix.dropped},
        {ChaosKind::Truncated, 3ULL * mix.truncated},
        {ChaosKind::Malformed, 3ULL * mix.malformed},
        {ChaosKind::ServerError, mix.serverErrors},
        {ChaosKind::BadGateway, mix.serverErrors},
        {ChaosKind::Unavailable, mix.serverErrors},
        {ChaosKind::RateLimited, 3ULL * mix.rateLimited},
    }};
    std::uint64_t total = 0;
    for (const auto &[kind, weight] : weights) {
        total += weight;
    }
    if (total == 0) {
        return ChaosKind::Normal;
    }
    std::uint64_t roll = nextRandom(m_state) % total;
    for (const auto &[kind, weight] : weights) {
        if (roll < weight) {
            return kind;
        }
        roll -= weight;
    }
    return ChaosKind::Normal;
}

} // namespace devbackend
