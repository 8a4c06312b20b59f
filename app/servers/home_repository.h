#pragma once

#include "app/core/app_config.h"
#include "app/servers/server_list_response.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace backend {
class HttpClient;
struct Endpoint;
} // namespace backend

namespace core {
class StateGraph;
}

namespace servers {

// Fetches the two location lists from the backend; the only code that calls the two list
// endpoints. It keeps nothing between calls and holds one HTTP client for its lifetime.
//
// A failure leaving it is either a backend::UnsupportedVersionError, unchanged, or a
// backend::ApiMessageError "Failed to load <kind> list: " followed by "Network error" (no usable
// answer) or the text of what went wrong before sending (no access token).
class HomeRepository final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeRepository)
public:
    using AccessTokenReader = std::function<QCoro::Task<std::optional<QString>>()>;

    struct Settings {
        AccessTokenReader readAccessToken; // the secure store's access token
        std::chrono::milliseconds listTimeLimit;
        core::AppConfig config; // where the backend is
    };

    // The app's repository: a client from the process-wide factory and the secure store's token.
    explicit HomeRepository(core::StateGraph &graph);
    HomeRepository(std::unique_ptr<backend::HttpClient> client, Settings settings);
    ~HomeRepository() override;

    [[nodiscard]] static Settings defaultSettings(core::StateGraph &graph);

    // The shared locations (kind word "Server").
    [[nodiscard]] QCoro::Task<ServerListResponse> fetchSharedList();
    // The dedicated locations (kind word "Dedicated server").
    [[nodiscard]] QCoro::Task<ServerListResponse> fetchDedicatedList();

private:
    [[nodiscard]] QCoro::Task<ServerListResponse> fetchList(backend::Endpoint endpoint, QString kindWord);

    std::shared_ptr<backend::HttpClient> m_client;
    Settings m_settings;
};

// The repository in the graph (created on first use, discarded at sign-out).
[[nodiscard]] HomeRepository &homeRepositoryProvider(core::StateGraph &graph);

} // namespace servers
