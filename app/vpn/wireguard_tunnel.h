#pragma once

#include "app/vpn/vpn_stage.h"

#include "engine/async.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace engine {
class Channel;
}

namespace vpn {

// Typed access to the WireGuard tunnel plug-in over its channel
// (engine::channels::kWireGuard). VpnRepository holds one per process and reaches the tunnel
// only through it. Every operation except ensureInitialized passes the plug-in's failure on
// as engine::ChannelError, whose text is what the plug-in said.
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
    // outside the tunnel from now until "stop".
    [[nodiscard]] QCoro::Task<> start(QString serverAddress, QString wgQuickConfig, bool killSwitch = false);

    // "stop".
    [[nodiscard]] QCoro::Task<> stop();

    // "stage", read with stageFromResult (no answer or an unknown name is disconnected).
    [[nodiscard]] QCoro::Task<VpnStage> stage();

    // Initialises the plug-in unless that already succeeded. Logs "Initializing WireGuard";
    // a failure is logged as "WireGuard init failed (continuing): " followed by the error and
    // absorbed, and the next call tries again. Callers arriving while an initialisation runs
    // wait for that one instead of starting another. Never fails.
    [[nodiscard]] QCoro::Task<> ensureInitialized();

    [[nodiscard]] bool isInitialized() const { return m_initialized; }

private:
    [[nodiscard]] QCoro::Task<> initializeOnce();

    QPointer<engine::Channel> m_channel;
    QString m_providerBundleIdentifier;
    bool m_initialized = false;
    std::optional<engine::SharedCompletion<>> m_pendingInitialization;
};

} // namespace vpn
