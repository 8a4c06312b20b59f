// POST /api/app/version-check and the stand-in download page it points at.
#include "devbackend/route_support.h"
#include "devbackend/routes.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace devbackend {

namespace {

// The numbers of a version text: every run of digits, read as a decimal number
// (a run too long for 64 bits counts as 0), as the client compares them.
std::vector<std::uint64_t> versionNumbers(const std::string &version)
{
    // Anything that is not a digit separates numbers: "1.2.7" gives {1, 2, 7}, "v1.10" gives {1,
    // 10}, and text without digits gives an empty list.
    std::vector<std::uint64_t> numbers;
    std::string digits;
    auto flush = [&] {
        if (!digits.empty()) {
            // Every 19-digit decimal fits in 64 bits, so `std::stoull` cannot throw here. The test
            // counts characters, so leading zeros count towards the limit.
            numbers.push_back(digits.size() > 19 ? 0 : std::stoull(digits));
            digits.clear();
        }
    };
    for (char c : version) {
        if (c >= '0' && c <= '9') {
            digits.push_back(c);
        } else {
            flush();
        }
    }
    // The last run has no separator after it; without this call "1.2.7" would lose its 7.
    flush();
    return numbers;
}

// True when `latest` names a newer version than `current`.
bool isNewer(const std::string &latest, const std::string &current)
{
    const auto a = versionNumbers(current);
    const auto b = versionNumbers(latest);
    // The first differing position decides, compared as numbers: 1.10 is newer than 1.9. The
    // shorter list is padded with zeros, so "1.2" and "1.2.0" are equal and neither is newer.
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::uint64_t x = i < a.size() ? a[i] : 0;
        const std::uint64_t y = i < b.size() ? b[i] : 0;
        if (x != y) {
            return x < y;
        }
    }
    return false;
}

CannedResponse versionCheck(const RouteContext &context)
{
    // `settings` is a copy, so the whole answer is built from one consistent set of values even if
    // a setter runs meanwhile.
    const VersionSettings settings = context.state.with([](const StateData &data) { return data.version; });
    // The default is built per request, so it follows the port in use at that time.
    const std::string downloadUrl =
        settings.downloadUrl.empty() ? context.state.baseUrl() + "/download/windows" : settings.downloadUrl;
    const auto current = context.request.header("X-App-Version");

    // "unknown" (the client forces an update on it) when the caller did not say its version.
    std::string status = "up_to_date";
    bool force = settings.forceUpdate;
    // The order matters: a forced update wins even over a missing version header, and the versions
    // are compared only when the caller sent one. With latest 1.2.7 and no forcing, a caller at
    // 1.2.6 gets "update_available" with `force_update` false, and one at 1.3.0 stays
    // "up_to_date".
    if (force) {
        status = "update_required";
    } else if (!current || current->empty()) {
        status = "unknown";
        force = true;
    } else if (isNewer(settings.latestVersion, *current)) {
        status = "update_available";
    }

    // A missing version header is answered as null, an empty one as "", though both have the
    // status "unknown" unless an update is forced.
    nlohmann::ordered_json versionCheck{
        {"status", status},
        {"latest_version", settings.latestVersion},
        {"current_version", current ? nlohmann::ordered_json(*current) : nlohmann::ordered_json()},
        {"download_url", downloadUrl},
        {"force_update", force},
        {"message", settings.message.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(settings.message)},
    };
    // The outer `status` only says that the check ran, so it is true for every outcome; the
    // verdict is `data.version_check.status`.
    return jsonReply(200, nlohmann::ordered_json{
                              {"status", true},
                              {"message", "Version check completed."},
                              {"data",
                               {{"platform", context.request.header("X-App-Platform").value_or("")},
                                {"version_check", std::move(versionCheck)}}},
                          });
}

CannedResponse downloadPage(const RouteContext &context)
{
    // Reads the same setting as the version check, so the page names the version that the check
    // announced unless it was changed in between.
    const std::string latest = context.state.with([](const StateData &data) { return data.version.latestVersion; });
    CannedResponse reply;
    reply.headers["Content-Type"] = "text/html; charset=utf-8";
    reply.body = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Zembrel VPN " + latest
                 + "</title></head><body><h1>Zembrel VPN " + latest
                 + " for Windows</h1><p>This is the local development backend; it serves no installer."
                   "</p></body></html>\n";
    return reply;
}

} // namespace

void addVersionRoutes(RouteTable &table)
{
    table.add("POST", "/api/app/version-check", versionCheck);
    table.add("GET", "/download/windows", downloadPage);
}

} // namespace devbackend
