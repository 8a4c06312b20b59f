#pragma once

#include "devbackend/account_data.h"
#include "devbackend/real_peer.h"
#include "devbackend/wireguard_issuance.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace devbackend {

// Settings and data the routes read and change. Internal to the backend.
struct VersionSettings {
    std::string latestVersion = "1.2.7";
    std::string downloadUrl; // "" means baseUrl() + "/download/windows"
    bool forceUpdate = false;
    std::string message; // "" is answered as null
};

struct StateData {
    std::set<std::string> accessTokens;
    VersionSettings version;
    std::optional<std::string> sharedCatalogueBody;    // none: the demo catalogue
    std::optional<std::string> dedicatedCatalogueBody; // none: the demo catalogue
    WireGuardIssuance wireGuard;
    std::optional<RealPeer> realPeer;              // set: every configuration is for it
    std::map<std::int64_t, RealPeer> machinePeers; // machines with a real peer of their own
    AccountData accounts;
};

// The route-visible state behind one mutex. Handlers run on the HTTP library's threads and
// reach the data only through with(), which holds the lock for the call of `f` and returns
// its result by value; never sleep inside `f`.
class BackendState final {
public:
    template<typename F>
    auto with(F &&f)
    {
        std::lock_guard lock(m_mutex);
        return f(m_data);
    }
    template<typename F>
    auto with(F &&f) const
    {
        std::lock_guard lock(m_mutex);
        return f(std::as_const(m_data));
    }

    void setPort(int port) { m_port.store(port); }
    [[nodiscard]] int port() const { return m_port.load(); }
    [[nodiscard]] std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port()); }

private:
    mutable std::mutex m_mutex;
    StateData m_data;
    std::atomic<int> m_port{0};
};

} // namespace devbackend
