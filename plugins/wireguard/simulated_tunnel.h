#pragma once

#include "plugins/wireguard/tunnel_backend.h"
#include "plugins/wireguard/wireguard_settings.h"

#include <QSet>
#include <QTimer>

#include <chrono>
#include <deque>

namespace plugins::wireguard {

// What "start" answers in refusal mode.
inline constexpr auto kPermissionDeniedMessage = "The user denied permission to create the tunnel";

// A stand-in tunnel for development, demos and tests. It carries no traffic. "start" checks
// the configuration text as a real tunnel would (parseWgQuickConfig) and then moves through
// preparing → connecting → connected after the configured delays; "stop" moves through
// disconnecting to disconnected. A newer "start" or "stop" replaces the stages still ahead.
// Its kill switch blocks nothing but keeps the books a real one keeps: a start with the switch
// on blocks, a stop that keeps the block and a dropped tunnel leave it, a stop that lifts it
// or turning the switch off end it; a sign-in window lifts it for its seconds and puts it back.
// While connected its counters grow and its handshake renews every `trafficInterval`; a probe
// sends a packet that a live server answers. A tunnel to one of `dyingServers` goes silent after
// `dyingAfter` (nothing received, no new handshake, only probes still send) and that server is
// unreachable from then on.
// Timers only, on the thread that owns the object.
class SimulatedTunnel final : public TunnelBackend {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimulatedTunnel)
public:
    explicit SimulatedTunnel(SimulatedTunnelSettings settings, QObject *parent = nullptr);

    // Needs a service name; "start" fails until initialisation succeeded.
    [[nodiscard]] QCoro::Task<> initialize(TunnelInitialization initialization) override;
    [[nodiscard]] QCoro::Task<> start(TunnelStartRequest request) override;
    [[nodiscard]] QCoro::Task<> stop(TunnelStopRequest request) override;
    [[nodiscard]] QCoro::Task<> setKillSwitch(bool on) override;
    [[nodiscard]] QString stage() const override { return m_stage; }
    [[nodiscard]] std::optional<bool> isBlocking() const override { return m_blocking; }
    [[nodiscard]] QCoro::Task<std::optional<TunnelTraffic>> traffic() override;
    [[nodiscard]] QCoro::Task<> probe() override;
    [[nodiscard]] QCoro::Task<> openForSignIn(int seconds) override;

    // The address of the last accepted "start".
    [[nodiscard]] const QString &serverAddress() const { return m_serverAddress; }

private:
    struct Step {
        std::chrono::milliseconds delay;
        const char *stage;
    };

    // Enters `stage` now and then each step after its delay, replacing any steps still ahead.
    void follow(const char *stage, std::deque<Step> steps);
    void advance();
    void enter(const char *stage);
    void setBlocking(bool blocking);
    // Counting starts when the tunnel is connected and ends when it leaves that stage.
    void startCounting();
    void stopCounting();
    void countTraffic();
    void serverDied();
    [[nodiscard]] bool reachable(const QString &serverAddress) const;
    void closeSignInWindow();
    void signInWindowEnded();

    SimulatedTunnelSettings m_settings;
    QString m_serviceName;
    QString m_serverAddress;
    QString m_stage;
    std::deque<Step> m_steps;
    QTimer m_timer;
    // Counts the starts and stops; a waiting "stop" gives up once a newer one replaced it.
    quint64 m_generation = 0;
    bool m_blocking = false;
    std::optional<TunnelTraffic> m_traffic; // while connected
    bool m_silent = false;                  // the server died under the tunnel
    QSet<QString> m_deadServers;
    QTimer m_trafficTimer;
    QTimer m_dyingTimer;
    QTimer m_signInWindow;
    qint64 m_signInOpenUntil = 0;
};

} // namespace plugins::wireguard
