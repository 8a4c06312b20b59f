#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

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
    // Block all traffic outside the tunnel from now until a "stop" that lifts the block
    // (back-ends that can).
    bool killSwitch = false;
    // IP addresses the block lets through besides the tunnel (the backend's).
    QStringList allowedAddresses;
};

// What the tunnel carried so far ("traffic"): received and sent bytes, and the latest
// handshake in seconds since the epoch (0: none yet).
struct TunnelTraffic {
    qint64 rxBytes = 0;
    qint64 txBytes = 0;
    qint64 latestHandshake = 0;

    friend bool operator==(const TunnelTraffic &, const TunnelTraffic &) = default;
};

// What "stop" carries.
struct TunnelStopRequest {
    // Take the tunnel down but leave the kill switch's block in place: every stop that is not
    // the end of the user's protection (a failed attempt, a time-out, a move to another server).
    bool keepBlock = false;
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
    // Completes when the tunnel is down (or a newer "start" replaced it). A stop that is to lift
    // the block fails when the back-end cannot make sure it is lifted.
    [[nodiscard]] virtual QCoro::Task<> stop(TunnelStopRequest request) = 0;
    // Turns the kill switch on for the running tunnel, or lifts the block, at once.
    [[nodiscard]] virtual QCoro::Task<> setKillSwitch(bool on) = 0;
    [[nodiscard]] virtual QString stage() const = 0;
    // Whether the kill switch's block is in place; none while the back-end cannot tell.
    [[nodiscard]] virtual std::optional<bool> isBlocking() const = 0;
    // What the tunnel carried, while it is connected; none otherwise.
    [[nodiscard]] virtual QCoro::Task<std::optional<TunnelTraffic>> traffic() = 0;
    // Sends one packet through the connected tunnel that draws an answer from its far side; the
    // answer shows in traffic(). Fails when no tunnel is up.
    [[nodiscard]] virtual QCoro::Task<> probe() = 0;
    // Lifts the block for `seconds` (1..600) while it is held and no tunnel is up, then puts it
    // back (unless the switch is turned off or a start comes first).
    [[nodiscard]] virtual QCoro::Task<> openForSignIn(int seconds) = 0;

signals:
    // The stage changed (the name stage() now answers).
    void stageChanged(const QString &stage);
    // The back-end learnt that the block came or went.
    void blockingChanged(bool blocking);
    // The back-end learnt that a sign-in window opened (until `openUntil`, seconds since the
    // epoch) or closed (0).
    void signInWindowChanged(qint64 openUntil);
};

} // namespace plugins::wireguard
