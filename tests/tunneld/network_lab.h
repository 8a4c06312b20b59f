#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace tunneltest {

// Two network namespaces of the test's own, joined by a veth pair (the "underlay"):
//   peer   10.213.0.1  runs a real WireGuard peer (wireguard-go + wg) with tunnel address
//                      10.214.0.1 and a public-IP echo on that address; a second echo on the
//                      underlay address answers the kill-switch probes
//   client 10.213.0.2  where the tunnel helper runs and where the test's main thread works
// Nothing outside these namespaces is touched; everything is removed by the destructor.
class NetworkLab final {
public:
    static constexpr auto kPeerUnderlay = "10.213.0.1";
    static constexpr auto kPeerTunnelAddress = "10.214.0.1";
    static constexpr auto kClientTunnelAddress = "10.214.0.2";
    static constexpr int kPeerPort = 51820;
    static constexpr int kEchoPort = 8080;
    // Every name a lab gives (namespaces, interfaces) is one of these prefixes and the PID of
    // the process that made it.
    static constexpr auto kClientNamespacePrefix = "zt-client-";
    static constexpr auto kPeerNamespacePrefix = "zt-peer-";

    NetworkLab();
    ~NetworkLab();
    NetworkLab(const NetworkLab &) = delete;
    NetworkLab &operator=(const NetworkLab &) = delete;

    // Builds both namespaces and the peer. False with the reason when this machine cannot
    // (not root, no namespaces, no TUN device); throws std::runtime_error when a step fails
    // on a machine that can.
    bool setUp(QString *whyNot);

    // Moves the calling thread (and every thread and process it starts later) into the client
    // namespace, and back.
    void enterClient();
    void leaveClient();

    // Takes the peer's WireGuard interface away, as a server that went down.
    void stopPeer();

    [[nodiscard]] const QString &clientNamespace() const { return m_client; }
    [[nodiscard]] const QString &peerNamespace() const { return m_peer; }
    // A name for the client's tunnel interface, unique to this test run.
    [[nodiscard]] const QString &clientInterface() const { return m_clientInterface; }
    [[nodiscard]] const QString &clientPrivateKey() const { return m_clientPrivateKey; }
    [[nodiscard]] const QString &peerPublicKey() const { return m_peerPublicKey; }
    [[nodiscard]] QString folder() const { return m_folder.path(); }

    // Waits until the wireguard-go interface `name` (in any namespace) takes commands; throws
    // std::runtime_error when it does not within a few seconds. wg(8) deletes a control socket
    // that exists but does not listen yet, so no wg command may run before this.
    static void waitForUserspaceInterface(const QString &name);

    // Runs a program and returns its output; throws std::runtime_error when it fails.
    static QByteArray run(const QString &program, const QStringList &arguments, const QByteArray &input = {});
    // The same inside a namespace (ip netns exec).
    static QByteArray runIn(const QString &netns, const QStringList &command, const QByteArray &input = {});

private:
    // Removes what a run that was killed before its own teardown left behind: the namespaces of
    // a test process that no longer exists, the programs still running inside them, and the
    // WireGuard control sockets of their interfaces.
    static void removeLeftoversOfDeadRuns();
    void startProcess(const QStringList &command);
    void tearDown();

    QTemporaryDir m_folder;
    QString m_client;
    QString m_peer;
    QString m_clientInterface;
    QString m_peerInterface;
    QString m_veth;
    QString m_clientPrivateKey;
    QString m_peerPublicKey;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    int m_originalNamespace = -1;
    bool m_built = false;
};

} // namespace tunneltest
