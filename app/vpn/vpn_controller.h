#pragma once

#include "app/core/followed_container.h"
#include "app/core/state_holder.h"
#include "app/servers/home_controller.h"
#include "app/servers/vps_server.h"
#include "app/vpn/config_choice.h"
#include "app/vpn/reconnect_reason.h"
#include "app/vpn/tunnel_health.h"
#include "app/vpn/vpn_protocol.h"
#include "app/vpn/vpn_state.h"
#include "app/vpn/vpn_timings.h"
#include "app/vpn/wireguard_tunnel.h"

#include "engine/async.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

namespace storage {
class PreferencesStore;
}

namespace vpn {

class VpnRepository;

// The VPN connection's state container (vpnProvider): owns VpnState and every timer and flag
// of the connection. Connect, disconnect and fastest switching interleave only at their
// waits; a newer connect or a disconnect supersedes a running one through connectGeneration,
// a connect time-out through timedOut, and a newer switch or disconnect a running switch
// through switchGeneration. A superseded procedure stops at its next check and publishes
// nothing more. No operation fails; each catches everything at its boundary.
//
// From the first publish of a connect until it ends (or its time-out has published), the
// connect alone decides what the record says: the status synchronisation does not show the
// gaps between its attempts (the tunnel of a failed attempt going down) and does not cancel
// its time-out. A fastest switch
// holds the record the same way from dropping the old tunnel until its connect takes over.
//
// Until the first state is built the state holds no value and every operation that needs it
// does nothing. Sign-out discards the controller with the repository: its timers stop then,
// and its coroutines stop at their next check instead of acting for the next account.
class VpnController final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VpnController)
public:
    struct Settings {
        VpnTimings timings;
    };

    explicit VpnController(core::StateGraph &graph);
    VpnController(core::StateGraph &graph, Settings settings);
    ~VpnController() override;

    // None until the first state is built.
    [[nodiscard]] const std::optional<VpnState> &state() const { return m_state.value(); }
    [[nodiscard]] const core::StateHolder<std::optional<VpnState>> &stateHolder() const { return m_state; }
    // Completes with the first state once it is built (at once when it is).
    [[nodiscard]] QCoro::Task<VpnState> firstState() const;

    // How a reconnect's connect treats the machine whose tunnel was lost.
    struct Healing {
        // Where the failover order has more machines, its fresh handshake gets this long rather
        // than the usual wait: a live server answers at once, and waiting longer for a dead one
        // only keeps traffic from the next machine.
        std::chrono::milliseconds handshakeWait{0};
        // It is not tried at all: it lost a tunnel again soon after a reconnect brought it
        // back, so it answers handshakes but carries nothing.
        bool passOver = false;
    };

    // Brings a tunnel up to the machine `vpsId` at `serverAddress` (its domain). Failover mode
    // defaults to the location selection's fastest flag (true without one); a prepared choice
    // skips the configuration request (fastest switching). Completes when the connect has
    // succeeded, failed or been superseded.
    QCoro::Task<> connect(VpnProtocol protocol, QString serverAddress, qint64 vpsId,
                          std::optional<bool> failoverMode = std::nullopt,
                          std::optional<ConfigChoice> preparedChoice = std::nullopt,
                          std::optional<Healing> healing = std::nullopt);
    // Takes the tunnel down; stops every running connect and switch. Never fails. The user's
    // end of protection (the power button, sign-out, quit) lifts the kill switch's block; a move
    // to another location keeps it. A block that may stay because the tunnel helper could not
    // be reached leaves the status error with a message that says how to lift it.
    QCoro::Task<> disconnect(BlockAfterStop after = BlockAfterStop::lift);
    // Brings a connection that was up back: the same machine once more with a fresh
    // configuration and handshake, then along the failover order as a connect does. The kill
    // switch's block stays throughout; the record says connecting with isReconnecting until it
    // is connected again or has failed (disconnected, with what happened). Does nothing unless
    // connected (so also nothing while a reconnect runs). A disconnect supersedes it.
    QCoro::Task<> reconnect(ReconnectReason reason);
    // Lifts the kill switch's block for the sign-in window so a network's sign-in page can be
    // reached; only while the block holds and no tunnel is up. The window shows in
    // VpnState::signInOpenUntil; a failure in errorMessage.
    QCoro::Task<> openForSignIn();

    // Brings VpnState in line with a status observed on the tunnel.
    QCoro::Task<> applyTunnelStatus(VpnStatus observed);
    // The home screen's 1-second status synchronisation (one now, then every interval).
    QCoro::Task<> startStatusPolling();
    // One delayed synchronisation at home screen start.
    QCoro::Task<> syncStatusOnce();
    void setGettingConfig(bool value, std::optional<VpnStatus> status = std::nullopt,
                          std::optional<QString> errorMessage = std::nullopt);

    // Asks the echo service for the public address; at most one runs at a time.
    QCoro::Task<> refreshPublicIp(bool requireConnected = false);
    // (Re)starts the elapsed-time ticker.
    void startTicker();

    // Takes over a tunnel that is already up; true when it did.
    QCoro::Task<bool> adoptRunningTunnel();
    // Polls the tunnel until it is up (true), `wait` ends, or connect `generation` was
    // superseded or timed out (false).
    QCoro::Task<bool> waitForTunnelUp(quint64 generation, std::chrono::milliseconds wait);
    // Moves the tunnel to `target`, falling back to the machine at `oldAddress`.
    QCoro::Task<> switchToFastest(servers::VpsServer target, QString oldAddress);

    [[nodiscard]] const VpnTimings &timings() const { return m_settings.timings; }
    // When each machine last failed (VPS id → time).
    [[nodiscard]] const QHash<qint64, QDateTime> &failedAt() const { return m_failedAt; }
    [[nodiscard]] bool isSwitchInProgress() const { return m_switchInProgress; }

private:
    QCoro::Task<> build();
    // Follows the tunnel's block and the kill switch setting.
    void followBlock(VpnRepository &repository, storage::PreferencesStore &preferences);
    void onBlockingChanged(bool blocking);
    // The kill switch setting changed: applied at once while a tunnel runs or a block holds.
    QCoro::Task<> applyKillSwitchSetting();
    QCoro::Task<VpnState> startupCleanup(VpnState first);
    void publish(VpnState next);
    // The end of a connect that did not bring the tunnel up: disconnected with `errorMessage`.
    void endConnect(std::optional<QString> errorMessage);
    void publishConnecting(const QString &server, bool gettingConfig);
    // A start that was on its way when the user disconnected brought a tunnel up after that
    // disconnect had taken the tunnel down: it goes again.
    void dropTunnelStartedAfterDisconnect();
    void onConnectTimeout();
    QCoro::Task<> runConnectTimeout();
    QCoro::Task<> pollTick();
    // Reads the tunnel's counters while connected: fills the byte counts, probes an idle
    // tunnel and reconnects a dead one.
    QCoro::Task<> sampleTraffic();
    void onSignInWindowChanged();
    void expireSignInWindow();
    QCoro::Task<> postConnectCheck();
    QCoro::Task<> runSwitch(servers::VpsServer target, QString oldAddress, std::optional<qint64> oldId,
                            quint64 generation);
    void restartPostConnectCheck();
    void startConnectTimeout(std::chrono::milliseconds limit);
    void stopConnectTimeout();
    void stopTicker();
    void tick();
    [[nodiscard]] bool isSuperseded(quint64 generation) const;
    [[nodiscard]] bool isSwitchSuperseded(quint64 generation) const;
    [[nodiscard]] bool failedRecently(qint64 vpsId) const;
    [[nodiscard]] bool isConnectingHeld() const;
    void stopTimers();
    // True while the controller exists and the graph has not discarded it: checked after
    // every wait before a coroutine touches anything.
    [[nodiscard]] static bool isLive(const QPointer<VpnController> &self);
    // The repository in the graph; none once this controller was discarded, so a late
    // coroutine never builds a fresh one for a signed-out user.
    [[nodiscard]] QPointer<VpnRepository> liveRepository() const;

    core::StateGraph &m_graph;
    Settings m_settings;
    core::StateHolder<std::optional<VpnState>> m_state{std::nullopt};
    engine::SharedCompletion<VpnState> m_built;

    std::unique_ptr<QTimer> m_ticker;
    std::unique_ptr<QTimer> m_statusPoll;
    std::unique_ptr<QTimer> m_connectTimeout;
    QTimer m_postConnectCheck;

    bool m_ipRefreshInProgress = false;
    bool m_pollInProgress = false;
    bool m_timedOut = false;
    quint64 m_connectGeneration = 0;
    std::optional<QDateTime> m_lastFailureAt;
    bool m_switchInProgress = false;
    quint64 m_switchGeneration = 0;
    QHash<qint64, QDateTime> m_failedAt;
    // The connect generation, or the switch generation, that holds the record connecting; 0
    // for none (generations start at 1).
    quint64 m_connectHolding = 0;
    quint64 m_switchHolding = 0;
    // The connect generation a reconnect holds the record for while it drops the old tunnel.
    quint64 m_reconnectHolding = 0;
    // The connect generation the last disconnect set, and how it left the kill switch's block.
    quint64 m_disconnectGeneration = 0;
    std::optional<BlockAfterStop> m_disconnectedAs;
    bool m_inGraph = true;
    // The plug-in's last word on the kill switch's block; published as VpnState::isBlocking
    // whenever no tunnel is up.
    bool m_blockHeld = false;
    // The plug-in's last word on the sign-in window; published as VpnState::signInOpenUntil
    // until it passes.
    std::optional<QDateTime> m_signInOpenUntil;
    QTimer m_signInExpiry;
    TunnelHealth m_health;
    // The machine whose tunnel was last found dead, and when.
    qint64 m_lostMachine = 0;
    QDateTime m_lostAt;
    // A tunnel whose counters cannot be read is said once per connection in the log.
    bool m_trafficUnreadable = false;
    // Every change of the location selection restarts the post-connect check; the listener
    // moves to the new HomeController after a catalogue discard.
    core::FollowedContainer<servers::HomeController> m_home;
};

// The controller in the graph (created on first use, discarded at sign-out).
[[nodiscard]] VpnController &vpnProvider(core::StateGraph &graph);

} // namespace vpn
