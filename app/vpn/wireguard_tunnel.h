#pragma once

#include "app/vpn/tunnel_health.h"
#include "app/vpn/vpn_stage.h"

#include "engine/async.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

namespace engine {
class Channel;
}

namespace vpn {

// What a stop does to the kill switch's block. Protection ends only when the user disconnects,
// turns the switch off, signs out or quits (lift); every other stop keeps the block (a failed
// attempt, a time-out, a move to another location or machine).
enum class BlockAfterStop { lift, keep };

// Typed access to the WireGuard tunnel plug-in over its channel
// (engine::channels::kWireGuard). VpnRepository holds one per process and reaches the tunnel
// only through it. Every operation except ensureInitialized passes the plug-in's failure on
// as engine::ChannelError, whose text is what the plug-in said. It also follows the plug-in's
// word on the kill switch's block ("blocking" events) and on the sign-in window.
class WireGuardTunnel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WireGuardTunnel)
public:
    // `providerBundleIdentifier` is the build setting the plug-in is started with
    // (AppConfig::tunnelBundleIdentifier).
    WireGuardTunnel(engine::Channel &channel, QString providerBundleIdentifier, QObject *parent = nullptr);

    // "initialize" with the interface and service name "wg0".
    [[nodiscard]] QCoro::Task<> initialize();

    // "start": completes when the plug-in has accepted the request, not when the tunnel is up
    // (poll stage for that), with the provider bundle identifier. `killSwitch` is the user's setting
    // (killSwitchEnabled in kill_switch_setting.h): a back-end that can, blocks all traffic
    // outside the tunnel from now until a stop that lifts the block, except to
    // `allowedAddresses` (the backend's).
    [[nodiscard]] QCoro::Task<> start(QString serverAddress, QString wgQuickConfig, bool killSwitch = false,
                                      QStringList allowedAddresses = {});

    // "stop", lifting the kill switch's block or keeping it.
    [[nodiscard]] QCoro::Task<> stop(BlockAfterStop after = BlockAfterStop::lift);

    // "setKillSwitch": the block on for the running tunnel, or lifted, at once.
    [[nodiscard]] QCoro::Task<> setKillSwitch(bool on);

    // Whether the plug-in last said the kill switch's block is in place.
    [[nodiscard]] bool isBlocking() const { return m_blocking; }

    // "traffic": the counters taken now; none while no tunnel is up.
    [[nodiscard]] QCoro::Task<std::optional<TrafficSample>> traffic();
    // "probe": one packet through the tunnel that draws an answer.
    [[nodiscard]] QCoro::Task<> probe();
    // "openForSignIn": lifts the block for `seconds` so a network's sign-in page can be reached.
    [[nodiscard]] QCoro::Task<> openForSignIn(int seconds);
    // Until when the plug-in last said the sign-in window is open; none while it is closed.
    [[nodiscard]] const std::optional<QDateTime> &signInOpenUntil() const { return m_signInOpenUntil; }

    // "stage", read with stageFromResult (no answer or an unknown name is disconnected).
    [[nodiscard]] QCoro::Task<VpnStage> stage();

    // Initialises the plug-in unless that already succeeded. Logs "Initializing WireGuard";
    // a failure is logged as "WireGuard init failed (continuing): " followed by the error and
    // absorbed, and the next call tries again. Callers arriving while an initialisation runs
    // wait for that one instead of starting another. Never fails.
    [[nodiscard]] QCoro::Task<> ensureInitialized();

    [[nodiscard]] bool isInitialized() const { return m_initialized; }

signals:
    // The plug-in said the tunnel's stage changed; read it with stage().
    void stageChanged();
    void blockingChanged(bool blocking);
    void signInWindowChanged();

private:
    void onEvent(const QString &name, const QVariantMap &payload);

    [[nodiscard]] QCoro::Task<> initializeOnce();

    QPointer<engine::Channel> m_channel;
    QString m_providerBundleIdentifier;
    bool m_initialized = false;
    bool m_blocking = false;
    std::optional<QDateTime> m_signInOpenUntil;
    std::optional<engine::SharedCompletion<>> m_pendingInitialization;
};

} // namespace vpn
