#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

namespace plugins::wireguard {

// The names a back-end answers to "stage" (a subset of the stages the client knows).
namespace stage {
inline constexpr auto kDisconnected = "disconnected";
inline constexpr auto kPreparing = "preparing";
inline constexpr auto kConnecting = "connecting";
inline constexpr auto kConnected = "connected";
inline constexpr auto kDisconnecting = "disconnecting";
} // namespace stage

// What "initialize" carries.
struct TunnelInitialization {
    QString localizedDescription;
    QString serviceName; // "win32ServiceName": the interface and service the tunnel uses
};

// What "start" carries.
struct TunnelStartRequest {
    QString serverAddress;
    QString wgQuickConfig;
    QString providerBundleIdentifier; // used by mobile tunnel extensions; ignored on desktops
    // Block all traffic outside the tunnel from now until "stop" (back-ends that can).
    bool killSwitch = false;
};

// One way of running the tunnel. The plug-in hands each channel operation to the back-end
// chosen by its settings. Failures are thrown as engine::ChannelError with a plain-language
// text; the channel passes that text to the application unchanged.
class TunnelBackend : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TunnelBackend)
public:
    using QObject::QObject;
    ~TunnelBackend() override = default;

    [[nodiscard]] virtual QCoro::Task<> initialize(TunnelInitialization initialization) = 0;
    // Completes when the request is accepted; the tunnel then moves through its stages.
    [[nodiscard]] virtual QCoro::Task<> start(TunnelStartRequest request) = 0;
    // Completes when the tunnel is down (or a newer "start" replaced it).
    [[nodiscard]] virtual QCoro::Task<> stop() = 0;
    [[nodiscard]] virtual QString stage() const = 0;
};

} // namespace plugins::wireguard
