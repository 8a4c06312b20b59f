#pragma once

#include "app/vpn/config_choice.h"
#include "app/vpn/vpn_protocol.h"
#include "app/vpn/vpn_status.h"
#include "app/vpn/vpn_timings.h"
#include "app/vpn/wireguard_tunnel.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace backend {
class HttpClient;
}

namespace engine {
class Channel;
}

namespace core {
class StateGraph;
}

namespace vpn {

class VpnController;

// Owns the tunnel plug-in handle (one per process) and the configuration requests
// (vpnRepositoryProvider). `busy` is set while a connect obtains its configuration, so the
// status synchronisation keeps reporting connecting meanwhile.
class VpnRepository final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VpnRepository)
public:
    using SecretReader = std::function<QCoro::Task<std::optional<QString>>()>;
    using DeviceIdReader = std::function<QCoro::Task<QString>()>;

    struct Settings {
        SecretReader readAccessToken;
        SecretReader readAppAccountToken;
        DeviceIdReader readDeviceId;
        VpnTimings timings;
    };

    // The app's repository: the process-wide HTTP client factory, the secure store, the
    // install device id and the running app's tunnel channel.
    explicit VpnRepository(core::StateGraph &graph);
    VpnRepository(core::StateGraph &graph, std::unique_ptr<backend::HttpClient> client, engine::Channel &tunnelChannel,
                  Settings settings);
    ~VpnRepository() override;

    [[nodiscard]] static Settings defaultSettings(core::StateGraph &graph);

    // Connecting while a configuration is obtained; otherwise the tunnel's own stage. A
    // failure is logged and answered with error.
    QCoro::Task<VpnStatus> getStatus();
    // Waits `limit` at most, and less when the plug-in says the tunnel's stage changed.
    [[nodiscard]] QCoro::Task<> waitForStageChange(std::chrono::milliseconds limit);
    // The plug-in's stage mapped to a status; a failure is logged and answered with error.
    QCoro::Task<VpnStatus> queryStage();
    QCoro::Task<> ensureInitialized();
    // Always WireGuard (logged).
    [[nodiscard]] VpnProtocol getSavedProtocol() const;

    // Starts the tunnel with `config` (prepared again; requested for `vpsId` when blank).
    // Completes when the plug-in accepted "start"; fails with TunnelPermissionRefused when the
    // user declined the permission prompt, TunnelHelperRefusedUser when the tunnel helper
    // turned this user away, otherwise with the cause.
    QCoro::Task<> connectTunnel(QString config, QString serverAddress, qint64 vpsId);

    // The configuration text for one machine, as received; fails with ConfigRequestError.
    QCoro::Task<QString> requestConfig(qint64 vpsId);
    // A prepared configuration along the failover order, skipping `excluded`; fails with the
    // last error.
    QCoro::Task<ConfigChoice> getConfigWithFailover(QSet<qint64> excluded, QString serverAddress,
                                                    qint64 preferredVpsId);

    // stopTunnel, then forget "connectTime"; fails when the preferences do, or when a block
    // that may be in place could not be lifted ("Failed to disconnect: ...").
    QCoro::Task<> disconnectTunnel(BlockAfterStop after);
    // The plug-in's "stop", keeping or lifting the kill switch's block. A failure is logged and
    // absorbed, except that of a stop that was to lift a block that may be in place (the
    // plug-in's last word, or the kill switch setting): the user must learn the block stays.
    QCoro::Task<> stopTunnel(BlockAfterStop after);
    // Turns the kill switch on for the running tunnel or lifts the block, at once; fails with
    // the plug-in's error.
    QCoro::Task<> applyKillSwitch(bool on);
    // Whether the plug-in last said the kill switch's block is in place.
    [[nodiscard]] bool isBlocking() const;
    // Whether this app stopped the tunnel after its last start: a tunnel found down then went
    // because we asked, not because it was lost.
    [[nodiscard]] bool isStopRequested() const { return m_stopRequested; }

    // The tunnel's counters now; none while no tunnel is up. Fails with the plug-in's error.
    QCoro::Task<std::optional<TrafficSample>> traffic();
    // One packet through the tunnel that draws an answer. Fails with the plug-in's error.
    QCoro::Task<> probe();
    // Lifts the kill switch's block for `duration` so a network's sign-in page can be reached;
    // fails with the plug-in's error (also when no block holds or a tunnel is up).
    QCoro::Task<> openForSignIn(std::chrono::seconds duration);
    // Until when the sign-in window is open, as the plug-in last said; none while closed.
    [[nodiscard]] std::optional<QDateTime> signInOpenUntil() const;

    // The public address from the echo service, or "Unknown".
    QCoro::Task<QString> fetchPublicIp();

    [[nodiscard]] bool isBusy() const { return m_busy; }
    [[nodiscard]] const VpnTimings &timings() const { return m_settings.timings; }
    [[nodiscard]] const std::optional<QString> &lastConfig() const { return m_lastConfig; }

signals:
    void blockingChanged(bool blocking);
    void signInWindowChanged();

private:
    // True while the repository exists and the graph has not discarded it (sign-out): a
    // request that answers after that neither publishes nor asks for anything.
    [[nodiscard]] static bool isLive(const QPointer<VpnRepository> &self);
    // The controller in the graph, when there is one and this repository is still in use.
    [[nodiscard]] VpnController *liveController() const;

    core::StateGraph &m_graph;
    std::shared_ptr<backend::HttpClient> m_client;
    std::unique_ptr<WireGuardTunnel> m_tunnel;
    Settings m_settings;
    bool m_busy = false;
    bool m_stopRequested = false;
    std::optional<QString> m_lastConfig;
    bool m_inGraph = true;
};

// The repository in the graph (created on first use, discarded at sign-out).
[[nodiscard]] VpnRepository &vpnRepositoryProvider(core::StateGraph &graph);

} // namespace vpn
