#pragma once

#include "app/backend/backend_errors.h"
#include "app/core/app_config.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

namespace core {
class StateGraph;
}

namespace startup {

struct AppVersionTimings {
    std::chrono::milliseconds vpnDisconnectLimit{std::chrono::seconds(5)};
    std::chrono::milliseconds tunnelCleanupLimit{std::chrono::seconds(8)};
};

// The forced update: takes the tunnel down, asks the backend once more and replaces every
// screen with the update screen, once per process however many refusals arrive.
class AppVersionService final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppVersionService)
public:
    struct Dependencies {
        // Whether a tunnel is up or coming up as far as the VPN controller knows (false when
        // there is no controller).
        std::function<bool()> vpnActive;
        std::function<QCoro::Task<>()> disconnectVpn;
        // Stops the tunnel and forgets the connection's bookkeeping.
        std::function<QCoro::Task<>()> cleanupTunnel;
        // Replaces every screen with the update screen built from these arguments.
        std::function<void(QVariantMap arguments)> showUpdateScreen;
        AppVersionTimings timings;
        // The settings the version check and the update screen use.
        core::AppConfig config = core::AppConfig::productionDefaults();
    };

    explicit AppVersionService(core::StateGraph &graph);
    explicit AppVersionService(Dependencies dependencies, QObject *parent = nullptr);

    [[nodiscard]] static Dependencies graphDependencies(core::StateGraph &graph);

    [[nodiscard]] bool isShowing() const { return m_showing; }

    // Never throws; each failure is logged.
    QCoro::Task<> cleanupVpnBeforeUpdate();
    // Does nothing while (or after) the update screen is shown. Never throws.
    QCoro::Task<> showForcedUpdate(std::optional<backend::UnsupportedVersionError> details = std::nullopt);

    // The update screen's arguments for a fresh decision (or none) and the refusal's details.
    [[nodiscard]] static QVariantMap
    updateScreenArguments(const std::optional<QVariantMap> &decision,
                          const std::optional<backend::UnsupportedVersionError> &details, const QString &appVersion);

    // Points the forced-update gate at the graph's service.
    static void installGateTarget();

private:
    static QCoro::Task<> runCleanup(QPointer<AppVersionService> self);
    static QCoro::Task<> runShow(QPointer<AppVersionService> self,
                                 std::optional<backend::UnsupportedVersionError> details);

    Dependencies m_dependencies;
    bool m_showing = false;
};

} // namespace startup
