#pragma once

#include "plugins/wireguard/tunnel_backend.h"

#include "engine/async.h"

#include <QByteArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTimer>

#include <chrono>
#include <map>
#include <optional>

namespace plugins::wireguard {

// What "start" answers when the helper is not there.
inline constexpr auto kHelperNotRunningMessage =
    "The Zembrel tunnel helper (zembrel-tunneld) is not running, so no VPN tunnel was started and your "
    "traffic is not protected. Start it with \"sudo systemctl start zembrel-tunneld\" and connect again.";

// What a "stop" that is to lift the kill switch's block answers when the helper is not there:
// the block may still be in place, and this says how to lift it.
inline constexpr auto kBlockMayRemainMessage =
    "The Zembrel tunnel helper (zembrel-tunneld) is not running, so the kill switch may still be blocking your "
    "traffic. Start it with \"sudo systemctl start zembrel-tunneld\" and press Disconnect again, or lift the block "
    "with \"sudo nft delete table inet zembrel_killswitch\".";

// What "probe" and "openForSignIn" answer when the helper is not there.
inline constexpr auto kNoHelperToProbeMessage =
    "The Zembrel tunnel helper (zembrel-tunneld) is not running, so no tunnel is up to send a probe through.";
inline constexpr auto kNoHelperToLiftMessage =
    "The Zembrel tunnel helper (zembrel-tunneld) is not running, so the kill switch's block cannot be lifted for "
    "signing in to this network. Start it with \"sudo systemctl start zembrel-tunneld\" and try again, or lift the "
    "block with \"sudo nft delete table inet zembrel_killswitch\".";

struct SystemTunnelTimings {
    std::chrono::milliseconds connectLimit{3000};  // reaching the helper and its greeting
    std::chrono::milliseconds requestLimit{30000}; // one answer (a start runs several tools)
    // How often a helper that went away is looked for again until it is back.
    std::chrono::milliseconds reconnectInterval{1000};
};

// The real tunnel on Linux: a client of zembrel-tunneld, the privileged helper that runs
// WireGuard (tunneld/tunnel_protocol.h). The helper pushes every stage change, so "stage"
// answers at once from the last one it said; "traffic" asks the helper each time. The
// connection is opened on first use; when a helper that was reached goes away (a restart, an
// upgrade, a crash) it is looked for again every `reconnectInterval` until it is back, and any
// call meanwhile tries at once. A tunnel lost with the helper reads "disconnected"; the new
// helper's greeting says the stage, the block and the sign-in window again. The helper tears a
// tunnel down when its client goes away without "stop" (unless the kill switch holds it).
// Whether the block is in place is what the helper last said; it stays known while the helper
// is away, since the block outlives it.
class SystemTunnel final : public TunnelBackend {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemTunnel)
public:
    explicit SystemTunnel(QString socketPath, SystemTunnelTimings timings = {}, QObject *parent = nullptr);
    // The socket outlives the members its signals touch: it is cut off from them first.
    ~SystemTunnel() override;

    // Reaches the helper when it runs; a helper that is not there is reported by "start".
    [[nodiscard]] QCoro::Task<> initialize(TunnelInitialization initialization) override;
    [[nodiscard]] QCoro::Task<> start(TunnelStartRequest request) override;
    // Nothing to stop when the helper is not running, unless the block may be in place and the
    // stop is to lift it: that fails with kBlockMayRemainMessage.
    [[nodiscard]] QCoro::Task<> stop(TunnelStopRequest request) override;
    [[nodiscard]] QCoro::Task<> setKillSwitch(bool on) override;
    [[nodiscard]] QString stage() const override { return m_stage; }
    [[nodiscard]] std::optional<bool> isBlocking() const override { return m_blocking; }
    // Nothing while the helper is not running.
    [[nodiscard]] QCoro::Task<std::optional<TunnelTraffic>> traffic() override;
    [[nodiscard]] QCoro::Task<> probe() override;
    [[nodiscard]] QCoro::Task<> openForSignIn(int seconds) override;

    // Whether the helper is reached and greeted this client now.
    [[nodiscard]] bool isConnected() const;

private:
    [[nodiscard]] QCoro::Task<> ensureConnected();
    [[nodiscard]] QCoro::Task<> connectOnce();
    // Sends a request that may be repeated (everything but "start") and awaits its answer; a
    // refused request throws its error text. None when the helper is not running. A
    // connection the helper closed meanwhile (a restart) is made again for one more try.
    [[nodiscard]] QCoro::Task<std::optional<QJsonObject>> deliver(QJsonObject message);
    // Looks for a helper that went away, and again after reconnectInterval until it is found.
    [[nodiscard]] QCoro::Task<> findHelperAgain();
    // Sends one request and answers its reply; a refused request throws its error text.
    [[nodiscard]] QCoro::Task<QJsonObject> request(QJsonObject message);
    void readLines();
    void handleLine(const QJsonObject &line);
    void connectionLost();
    void setStage(const QString &stage);
    void learnBlocking(const QJsonObject &line);
    void learnSignInWindow(const QJsonObject &line);

    QString m_socketPath;
    SystemTunnelTimings m_timings;
    QLocalSocket m_socket;
    QByteArray m_buffer;
    QString m_stage;
    bool m_accepted = false;
    std::optional<bool> m_blocking;
    qint64 m_signInOpenUntil = 0;
    QTimer m_reconnect;
    std::optional<engine::SharedCompletion<>> m_connecting;
    std::optional<engine::SharedCompletion<>> m_greeting;
    std::map<qint64, engine::SharedCompletion<QJsonObject>> m_pending;
    qint64 m_nextId = 0;
};

} // namespace plugins::wireguard
