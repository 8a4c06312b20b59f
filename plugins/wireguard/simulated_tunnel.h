#pragma once

#include "plugins/wireguard/tunnel_backend.h"
#include "plugins/wireguard/wireguard_settings.h"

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
// Timers only, on the thread that owns the object.
class SimulatedTunnel final : public TunnelBackend {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimulatedTunnel)
public:
    explicit SimulatedTunnel(SimulatedTunnelSettings settings, QObject *parent = nullptr);

    // Needs a service name; "start" fails until initialisation succeeded.
    [[nodiscard]] QCoro::Task<> initialize(TunnelInitialization initialization) override;
    [[nodiscard]] QCoro::Task<> start(TunnelStartRequest request) override;
    [[nodiscard]] QCoro::Task<> stop() override;
    [[nodiscard]] QString stage() const override { return m_stage; }

    // The address of the last accepted "start".
    [[nodiscard]] const QString &serverAddress() const { return m_serverAddress; }

signals:
    void stageChanged(const QString &stage);

private:
    struct Step {
        std::chrono::milliseconds delay;
        const char *stage;
    };

    // Enters `stage` now and then each step after its delay, replacing any steps still ahead.
    void follow(const char *stage, std::deque<Step> steps);
    void advance();
    void enter(const char *stage);

    SimulatedTunnelSettings m_settings;
    QString m_serviceName;
    QString m_serverAddress;
    QString m_stage;
    std::deque<Step> m_steps;
    QTimer m_timer;
    // Counts the starts and stops; a waiting "stop" gives up once a newer one replaced it.
    quint64 m_generation = 0;
};

} // namespace plugins::wireguard
