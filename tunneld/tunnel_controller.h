#pragma once

#include "tunneld/block_record.h"
#include "tunneld/dns_settings.h"
#include "tunneld/kill_switch.h"
#include "tunneld/tunnel_probe.h"
#include "tunneld/tunnel_traffic.h"
#include "tunneld/wireguard_interface.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace tunneld {

inline constexpr auto kDefaultInterfaceName = "zembrel0";

struct TunnelSettings {
    // A name of the product's own: "wg0" is the usual name of an administrator's own tunnel.
    QString interfaceName = QString::fromLatin1(kDefaultInterfaceName);
    // Where the DNS settings found before the tunnel are kept until they are put back. On disk,
    // so that a helper started after a crash or a power cut still finds them.
    QString stateDirectory = QStringLiteral("/var/lib/zembrel-tunneld");
    QString resolvConfPath; // empty: systemd-resolved or /etc/resolv.conf
    // How often the latest handshake is read while waiting for the first one, and once up.
    std::chrono::milliseconds handshakePollConnecting{50};
    std::chrono::milliseconds handshakePollConnected{1000};
};

// A handshake older than this means the peer stopped answering: WireGuard renews sessions every
// two minutes and gives a session up after three.
inline constexpr std::chrono::seconds kHandshakeStaleAfter{180};

struct StartRequest {
    QString wgQuickConfig;
    QString serverAddress;
    bool killSwitch = false;
    // Addresses the kill switch lets through besides the tunnel (the backend's).
    QList<QHostAddress> allowedAddresses;
};

// Whether a stop ends the user's protection or only the tunnel.
enum class StopMode {
    liftBlock, // the user disconnected, turned the kill switch off, signed out or quit
    keepBlock, // anything else: a failed attempt, a time-out, a move to another server
};

// The one tunnel this helper runs, and its stage ("disconnected", "preparing", "connecting",
// "connected", "disconnecting"). Connected means a handshake happened, not merely that the
// interface exists. The client that started the tunnel owns it: when that client goes away
// without "stop", the tunnel is torn down unless the kill switch is on. The kill switch's block
// is held apart from the tunnel: only a stop that lifts it, turning the switch off, or a start
// without it ends it; the helper's own end (SIGTERM) and a restart keep it.
class TunnelController final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TunnelController)
public:
    explicit TunnelController(TunnelSettings settings, QObject *parent = nullptr);
    ~TunnelController() override;

    // Replaces any running tunnel. Throws TunnelError; on failure nothing of the new tunnel
    // stays up except the kill switch's block when it was asked for.
    void start(const StartRequest &request, QObject *owner);
    // Takes the tunnel and its DNS settings down, and the kill switch's block unless `mode`
    // keeps it. Throws TunnelError when the block cannot be lifted.
    void stop(StopMode mode);
    // Turns the block on for the running tunnel (nothing to block without one: the next start
    // brings it) or lifts it, at once. Throws TunnelError.
    void setKillSwitch(bool on);
    // The owner's connection closed.
    void ownerLeft(QObject *owner);
    // Undoes what a helper that ended left behind: its interface, rules and DNS settings. A
    // kill switch's block stays, and one that was recorded but is gone from the firewall (a
    // reboot) is put back: it protects until the user lifts it.
    void recoverLeftovers();
    // Sends one packet through the tunnel that draws an answer from its far side
    // (chooseProbeTarget); the answer shows in the received bytes. Throws TunnelError when no
    // tunnel is up or it has nothing to probe.
    void probe();
    // Lifts the block for `seconds` (1..protocol::kMaxSignInSeconds) while no tunnel is up, then puts it
    // back, unless the switch is turned off or a start comes first (a start closes the window).
    // Asked again while open, the window ends `seconds` from now. Throws TunnelError.
    void openForSignIn(int seconds);

    [[nodiscard]] const QString &stage() const { return m_stage; }
    [[nodiscard]] bool isBlocking() const { return m_blocking; }

signals:
    void stageChanged(const QString &stage);
    void blockingChanged(bool blocking);
    // None once no tunnel is up.
    void trafficChanged(const std::optional<tunneld::TunnelTraffic> &traffic);
    // Seconds since the epoch when the sign-in window closes; 0: none is open.
    void signInWindowChanged(qint64 openUntil);

private:
    void pollHandshake();
    void setTraffic(const std::optional<TunnelTraffic> &traffic);
    // Ends a sign-in window without putting the block back (the caller decides about it).
    void closeSignInWindow();
    void signInWindowEnded();
    void tearDown();
    void setStage(const char *stage);
    void engageBlock();
    void liftBlock();
    void setBlocking(bool blocking);

    TunnelSettings m_settings;
    DnsSettings m_dns;
    std::unique_ptr<WireGuardInterface> m_interface;
    QPointer<QObject> m_owner;
    bool m_killSwitch = false;
    bool m_blocking = false;
    // Whether this helper has put the leak guard in place since it last took it away.
    bool m_leakGuarded = false;
    BlockOpenings m_openings;
    BlockRecord m_blockRecord;
    QString m_stage;
    QTimer m_poll;
    // Since the tunnel's interface went up, for the quick looks at the first handshake.
    QElapsedTimer m_connecting;
    std::optional<ProbeTarget> m_probeTarget;
    std::optional<TunnelTraffic> m_traffic;
    QTimer m_signInWindow;
    qint64 m_signInOpenUntil = 0;
};

} // namespace tunneld
