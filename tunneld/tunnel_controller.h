#pragma once

#include "tunneld/dns_settings.h"
#include "tunneld/wireguard_interface.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>

namespace tunneld {

struct TunnelSettings {
    QString interfaceName = QStringLiteral("wg0");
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
};

// The one tunnel this helper runs, and its stage ("disconnected", "preparing", "connecting",
// "connected", "disconnecting"). Connected means a handshake happened, not merely that the
// interface exists. The client that started the tunnel owns it: when that client goes away
// without "stop", the tunnel is torn down unless the kill switch is on.
class TunnelController final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TunnelController)
public:
    explicit TunnelController(TunnelSettings settings, QObject *parent = nullptr);
    ~TunnelController() override;

    // Replaces any running tunnel. Throws TunnelError; on failure nothing of the new tunnel
    // stays up except the kill switch's block when it was asked for.
    void start(const StartRequest &request, QObject *owner);
    // Takes the tunnel, its DNS settings and the kill switch down.
    void stop();
    // The owner's connection closed.
    void ownerLeft(QObject *owner);
    // Undoes what a helper that died left behind: its interface, rules and DNS settings. A
    // kill switch left engaged stays: it protects until the user connects or disconnects.
    void recoverLeftovers();

    [[nodiscard]] const QString &stage() const { return m_stage; }

signals:
    void stageChanged(const QString &stage);

private:
    void pollHandshake();
    void tearDown();
    void setStage(const char *stage);

    TunnelSettings m_settings;
    DnsSettings m_dns;
    std::unique_ptr<WireGuardInterface> m_interface;
    QPointer<QObject> m_owner;
    bool m_killSwitch = false;
    QString m_stage;
    QTimer m_poll;
};

} // namespace tunneld
