#pragma once

#include "devbackend/canned_response.h"
#include "devbackend/chaos.h"
#include "devbackend/catalogue_kind.h"
#include "devbackend/real_peer.h"
#include "devbackend/recorded_request.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devbackend {

// The access token the executable accepts by default (printed at start-up for the demo).
inline constexpr std::string_view kDemoAccessToken = "zembrel-demo-access-token";

// The local Zembrel backend: an HTTP server on 127.0.0.1 that implements the backend contract,
// the public-IP echo and the flag pictures, plus a scenario API for tests. Requests are served on the HTTP library's own threads; every method of this
// class may be called from any thread.
//
// Routes served now:
//   POST /api/app/version-check              version check
//   GET  /api/servers?platform=windows&type=new            shared locations
//   GET  /api/dedicated/servers?platform=windows&type=new  dedicated locations
//   GET  /ip                                  the caller's address as plain text
//   GET  /flags/<cc>.svg                      a small generated flag picture
//   GET  /download/windows                    a stand-in for the update download page
//   POST /api/login, /api/signup, /api/forgot-password, /api/logout, /api/login/google
//   GET  /api/user, /api/devices, /api/tickets; DELETE /api/devices/{id}/remove
//   POST /api/feedback/store
//   GET  /o/oauth2/v2/auth                    stand-in Google authorization page (302 back)
// Any other path answers 404 (405 when the path exists for another method) unless a scenario
// answer is set for it. Every answer closes its connection ("Connection: close"), so stop()
// is quick even while clients keep connections open.
class Server final {
public:
    Server();
    ~Server(); // stops the server
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;
    Server(Server &&) = delete;
    Server &operator=(Server &&) = delete;

    // Binds 127.0.0.1:`port` (0: a free port) and returns once the socket is listening.
    // Throws std::runtime_error when the port cannot be bound or the server already runs.
    void start(int port = 0);
    // Stops listening, ends waiting delays and stalls, and joins the serving threads.
    // Scenario answers, the request log and the settings are kept. Safe to call twice.
    void stop();
    [[nodiscard]] bool isRunning() const;
    // The bound port (0 before start()).
    [[nodiscard]] int port() const;
    // "http://127.0.0.1:PORT" (no trailing slash).
    [[nodiscard]] std::string baseUrl() const;

    // --- Scenario API ---------------------------------------------------------------------
    // `path` is matched against the request path without its query (a query given here is
    // ignored); `method` without letter case. Any path may be used, with or without a route.
    // A scenario answer replaces the route's normal behaviour. Queued answers come first.
    void queue(std::string_view method, std::string_view path, CannedResponse response);
    void pin(std::string_view method, std::string_view path, CannedResponse response);
    void unpin(std::string_view method, std::string_view path);
    // Drops every queued and pinned answer.
    void clearScenario();

    // --- Chaos ------------------------------------------------------------------------------
    // While set, every answer (a scenario's or a route's) first goes through a seeded draw
    // (chaos.h): as it is, late, no answer, cut short, malformed, 5xx or 429. The request log
    // says what each request got. nullopt turns it off; setting it again restarts the draw.
    void setChaos(std::optional<ChaosSettings> settings);

    // --- Request log ----------------------------------------------------------------------
    // Every request received (scenario'd, routed or not found), oldest first.
    [[nodiscard]] std::vector<RecordedRequest> requests() const;
    // Only those with this method and path (path without query).
    [[nodiscard]] std::vector<RecordedRequest> requests(std::string_view method, std::string_view path) const;
    void clearRequests();

    // --- Account ----------------------------------------------------------------------------
    // Bearer tokens the authenticated endpoints accept. None by default.
    void addAccessToken(std::string token);
    void clearAccessTokens();
    // Hash passwords with libsodium's interactive limits (the executable); by default the
    // minimal ones, so tests that sign in stay fast. Call before the first request.
    void useInteractivePasswordHashing();

    // --- Version check (POST /api/app/version-check) -------------------------------------
    void setLatestVersion(std::string version);  // default "1.2.7"
    void setDownloadUrl(std::string url);        // default baseUrl() + "/download/windows"
    void setForceUpdate(bool force);             // default false
    void setVersionMessage(std::string message); // default "" (answered as null)

    // --- Catalogue ------------------------------------------------------------------------
    // Replaces the list's answer body with `jsonText`, answered verbatim (not validated).
    void setCatalogueBody(CatalogueKind kind, std::string jsonText);
    // Same with a file's content. Throws std::runtime_error when the file cannot be read.
    void loadCatalogueFile(CatalogueKind kind, const std::filesystem::path &path);
    // Back to the built-in demo catalogue.
    void resetCatalogue(CatalogueKind kind);

    // --- Real tunnels -----------------------------------------------------------------------
    // While set, every issued WireGuard configuration is for this peer (real_peer.h).
    void setRealPeer(std::optional<RealPeer> peer);
    // Configurations for machine `machineId` are for this peer instead, so that a catalogue's
    // machines lead to different real peers (a test moving from one to the next).
    void setMachineRealPeer(std::int64_t machineId, RealPeer peer);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace devbackend
