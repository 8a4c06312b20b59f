#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace tunneltest {

// Three network namespaces of the test's own, the client joined to each peer by a veth pair
// (the "underlay"):
//   peer   10.213.0.1    runs a real WireGuard peer (wireguard-go + wg) with tunnel address
//          fd00:213::1   10.214.0.1, a public-IP echo and a DNS responder on that address; on the
//                        underlay a second echo (IPv4 and IPv6) answers the kill-switch and leak
//                        probes, and a DNS responder stands for the local network's resolver
//   second 10.213.1.1    a second real peer, another exit to the same inside network: it too
//                        answers 10.214.0.1 (echo, DNS) and gives the client its own tunnel
//                        address, so a client that moves to it sees the echo answer 10.214.0.3
//   client 10.213.0.2    where the tunnel helper runs and where the test's main thread works
//          10.213.1.2, fd00:213::2
// Both peers accept the same client key. Nothing outside these namespaces is touched;
// everything is removed by the destructor.
class NetworkLab final {
public:
    static constexpr auto kPeerUnderlay = "10.213.0.1";
    static constexpr auto kPeerUnderlayV6 = "fd00:213::1";
    static constexpr auto kPeerTunnelAddress = "10.214.0.1";
    static constexpr auto kClientTunnelAddress = "10.214.0.2";
    static constexpr auto kSecondPeerUnderlay = "10.213.1.1";
    static constexpr auto kSecondClientTunnelAddress = "10.214.0.3";
    static constexpr int kPeerPort = 51820;
    static constexpr int kEchoPort = 8080;
    static constexpr int kDnsPort = 53;
    // The peers, by number.
    static constexpr int kFirstPeer = 0;
    static constexpr int kSecondPeer = 1;
    // Every name a lab gives (namespaces, interfaces) is one of these prefixes and the PID of
    // the process that made it.
    static constexpr auto kClientNamespacePrefix = "zt-client-";
    static constexpr auto kPeerNamespacePrefix = "zt-peer-";
    static constexpr auto kSecondPeerNamespacePrefix = "zt-peerb-";

    NetworkLab();
    ~NetworkLab();
    NetworkLab(const NetworkLab &) = delete;
    NetworkLab &operator=(const NetworkLab &) = delete;

    // Builds both namespaces and the peer. False with the reason when this machine cannot
    // (not root, no namespaces, no TUN device); throws std::runtime_error when a step fails
    // on a machine that can.
    bool setUp(QString *whyNot);

    // A lab set up, with the calling thread in its client namespace; none, with `whyNot` saying
    // why, where this machine cannot build one. Throws as setUp does.
    [[nodiscard]] static std::unique_ptr<NetworkLab> entered(QString *whyNot);

    // Moves the calling thread (and every thread and process it starts later) into the client
    // namespace, and back.
    void enterClient();
    void leaveClient();

    // Takes a peer's WireGuard interface away, as a server that went down.
    void stopPeer(int peer = kFirstPeer);
    // Makes a peer stop answering, or answer again: a server that went away for a while, with
    // its keys and settings kept.
    void setPeerAnswering(int peer, bool answering);

    [[nodiscard]] const QString &clientNamespace() const { return m_client; }
    [[nodiscard]] const QString &peerNamespace(int peer = kFirstPeer) const { return m_peers.at(peer).netns; }
    // A name for the client's tunnel interface, unique to this test run.
    [[nodiscard]] const QString &clientInterface() const { return m_clientInterface; }
    // The client namespace's end of the link to `peer`'s namespace: the underlay.
    [[nodiscard]] QString clientUnderlayInterface(int peer = kFirstPeer) const
    {
        return m_peers.at(peer).veth + QLatin1Char('c');
    }
    [[nodiscard]] const QString &clientPrivateKey() const { return m_clientPrivateKey; }
    [[nodiscard]] const QString &peerPublicKey(int peer = kFirstPeer) const { return m_peers.at(peer).publicKey; }
    [[nodiscard]] QString folder() const { return m_folder.path(); }

    // Routes (both families, every table), rules, links and the firewall of the client
    // namespace, as text to compare before and after a tunnel. IPv6 link-local and multicast
    // routes come and go with address autoconfiguration on their own schedule; they are left out.
    [[nodiscard]] QByteArray clientNetworkSnapshot() const;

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
    // Starts the lab's echo or DNS responder inside `netns`.
    void startServer(const QString &netns, const QString &program, const QString &address, int port);
    void tearDown();

    // One peer's namespace, its link to the client and its WireGuard interface.
    struct Peer {
        QString netns;
        QString veth;           // the pair's name without its "c" (client) or "p" (peer) end
        QString interface;      // the peer's WireGuard interface
        QString underlayPrefix; // "10.213.N": .1 the peer, .2 the client
        QString clientTunnelAddress;
        QString publicKey;
    };
    void buildPeer(Peer &peer, const QByteArray &clientPublicKey);

    QTemporaryDir m_folder;
    QString m_client;
    std::vector<Peer> m_peers;
    QString m_clientInterface;
    QString m_clientPrivateKey;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    int m_originalNamespace = -1;
    bool m_built = false;
};

} // namespace tunneltest
