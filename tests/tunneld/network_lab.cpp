/*
 * Builds a small network out of Linux namespaces: one for the client and one for each of two
 * WireGuard peers, joined by veth pairs, with echo and DNS responders inside. setUp() creates it
 * by running `ip`, `wg` and `wireguard-go`, and entered() also moves the calling thread into the
 * client's namespace. Names carry the test's PID, so that runs do not collide and a later run can
 * tell which leftovers belong to a dead one. tearDown() leaves the namespace first, then stops the
 * programs, then deletes the namespaces.
 */
#include "network_lab.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QThread>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#ifndef ZEMBREL_IP_ECHO_SERVER
#error "ZEMBREL_IP_ECHO_SERVER must name the echo server program"
#endif
#ifndef ZEMBREL_UDP_ECHO_SERVER
#error "ZEMBREL_UDP_ECHO_SERVER must name the UDP responder program"
#endif

namespace tunneltest {

namespace {

// Applies to each wait on a program separately, not to the set-up as a whole.
constexpr int kProcessLimitMs = 5000;
// 150 rounds with a 20 ms pause make at least 3 s; each round may also spend up to 20 ms
// connecting, which brings it to about 6 s.
constexpr int kUserspaceStartPolls = 150;
constexpr int kUserspaceStartPollMs = 20;
// Where wireguard-go puts its control sockets. Network namespaces do not divide the file system,
// so the test can reach them from outside.
constexpr auto kUserspaceSocketDirectory = "/var/run/wireguard";

bool processExists(qint64 pid) { return QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)); }

// The PID in a lab's name, or 0 when the name is not one a lab gives.
qint64 ownerOf(const QString &name, const QString &prefix)
{
    if (!name.startsWith(prefix)) {
        return 0;
    }
    bool isNumber = false;
    // The whole rest of the name must be a number: "12" after the prefix gives 12, while "12x"
    // gives 0.
    const qint64 pid = name.mid(prefix.size()).toLongLong(&isNumber);
    return isNumber ? pid : 0;
}

} // namespace

// Only chooses names; nothing on the machine changes before setUp(). With PID 4321 the first veth
// pair is ztv4321c and ztv4321p, well within the 15 characters Linux allows for an interface name.
// The order of the two entries matters, because a peer's number is its index in m_peers.
NetworkLab::NetworkLab()
{
    const QString id = QString::number(QCoreApplication::applicationPid());
    m_client = QLatin1String(kClientNamespacePrefix) + id;
    m_clientInterface = QStringLiteral("ztc") + id;
    m_peers.push_back(Peer{.netns = QLatin1String(kPeerNamespacePrefix) + id,
                           .veth = QStringLiteral("ztv") + id,
                           .interface = QStringLiteral("ztp") + id,
                           .underlayPrefix = QStringLiteral("10.213.0"),
                           .clientTunnelAddress = QLatin1String(kClientTunnelAddress),
                           .publicKey = {}});
    m_peers.push_back(Peer{.netns = QLatin1String(kSecondPeerNamespacePrefix) + id,
                           .veth = QStringLiteral("ztw") + id,
                           .interface = QStringLiteral("ztq") + id,
                           .underlayPrefix = QStringLiteral("10.213.1"),
                           .clientTunnelAddress = QLatin1String(kSecondClientTunnelAddress),
                           .publicKey = {}});
}

// Also covers a set-up that threw half-way. After an explicit tearDown() the second one finds
// nothing left to do.
NetworkLab::~NetworkLab() { tearDown(); }

// Blocks until the program ends and returns its standard output. A program that does not start,
// takes too long, crashes or exits with a non-zero code becomes an exception carrying its error
// output, so callers need no checks of their own.
QByteArray NetworkLab::run(const QString &program, const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(kProcessLimitMs)) {
        throw std::runtime_error(QStringLiteral("%1 could not be started").arg(program).toStdString());
    }
    process.write(input);
    // Programs that read their input to the end, such as `wg pubkey`, finish only once this side
    // is closed.
    process.closeWriteChannel();
    if (!process.waitForFinished(kProcessLimitMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        throw std::runtime_error(
            QStringLiteral("%1 %2 failed: %3")
                .arg(program, arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(process.readAllStandardError()))
                .toStdString());
    }
    return process.readAllStandardOutput();
}

// The command runs in a new process inside `netns`; the namespace of the calling thread stays as
// it is.
QByteArray NetworkLab::runIn(const QString &netns, const QStringList &command, const QByteArray &input)
{
    return run(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), netns} + command,
               input);
}

// Returns false with a reason when the machine cannot host a lab at all, so that a test can skip.
// Once the client's namespace exists, a failing step throws instead.
bool NetworkLab::setUp(QString *whyNot)
{
    if (geteuid() != 0) {
        *whyNot = QStringLiteral("creating network namespaces needs root");
        return false;
    }
    if (!QFile::exists(QStringLiteral("/dev/net/tun"))) {
        *whyNot = QStringLiteral("this machine has no TUN device (/dev/net/tun) for wireguard-go");
        return false;
    }
    // Done before anything new is made, so that interfaces and sockets of dead runs are out of the
    // way.
    removeLeftoversOfDeadRuns();
    QProcess probe;
    // The probe is the real thing: on success the namespace it adds is the client's. It does not
    // go through run(), as a failure here is an answer and not an exception.
    probe.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("add"), m_client});
    if (!probe.waitForFinished(kProcessLimitMs) || probe.exitCode() != 0) {
        *whyNot = QStringLiteral("this machine cannot create network namespaces: %1")
                      .arg(QString::fromLocal8Bit(probe.readAllStandardError()).trimmed());
        return false;
    }
    // Set as soon as there is something to delete, so that tearDown() cleans up even if one of the
    // next steps throws.
    m_built = true;
    // The refusal test reaches the helper's socket in here as an unprivileged user.
    QFile::setPermissions(m_folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                               | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    const QString ip = QStringLiteral("ip");
    // Loopback is down in a new namespace, and the client's in-process backend listens on it.
    runIn(m_client, {ip, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});
    // The trailing newline is trimmed, since the key is passed on both as a string and as input to
    // `wg pubkey`.
    const QByteArray clientPrivate = run(QStringLiteral("wg"), {QStringLiteral("genkey")}).trimmed();
    m_clientPrivateKey = QString::fromLatin1(clientPrivate);
    const QByteArray clientPublic = run(QStringLiteral("wg"), {QStringLiteral("pubkey")}, clientPrivate).trimmed();
    // Both peers are given the same client key; what differs is the address the client has in each
    // tunnel.
    for (Peer &peer : m_peers) {
        buildPeer(peer, clientPublic);
    }

    // IPv6 on the first underlay only, for the leak probes (no address detection: at once).
    const Peer &first = m_peers.front();
    runIn(m_client,
          {ip, QStringLiteral("-6"), QStringLiteral("address"), QStringLiteral("add"), QStringLiteral("fd00:213::2/64"),
           QStringLiteral("dev"), first.veth + QLatin1Char('c'), QStringLiteral("nodad")});
    runIn(first.netns, {ip, QStringLiteral("-6"), QStringLiteral("address"), QStringLiteral("add"),
                        QLatin1String(kPeerUnderlayV6) + QStringLiteral("/64"), QStringLiteral("dev"),
                        first.veth + QLatin1Char('p'), QStringLiteral("nodad")});
    const QString echo = QStringLiteral(ZEMBREL_IP_ECHO_SERVER);
    const QString dns = QStringLiteral(ZEMBREL_UDP_ECHO_SERVER);
    // On the underlay: the way out the kill switch closes, over IPv4 and IPv6, and the local
    // network's resolver that DNS must not reach while a tunnel sets its own.
    startServer(first.netns, echo, QLatin1String(kPeerUnderlay), kEchoPort);
    startServer(first.netns, echo, QLatin1String(kPeerUnderlayV6), kEchoPort);
    startServer(first.netns, dns, QLatin1String(kPeerUnderlay), kDnsPort);
    return true;
}

void NetworkLab::buildPeer(Peer &peer, const QByteArray &clientPublicKey)
{
    const QString ip = QStringLiteral("ip");
    run(ip, {QStringLiteral("netns"), QStringLiteral("add"), peer.netns});
    // Both ends are created inside their namespaces, so neither shows up among the machine's own
    // interfaces.
    run(ip, {QStringLiteral("link"), QStringLiteral("add"), peer.veth + QLatin1Char('c'), QStringLiteral("netns"),
             m_client, QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"),
             peer.veth + QLatin1Char('p'), QStringLiteral("netns"), peer.netns});
    // Splits at every space, so no single argument may contain one.
    const auto in = [&](const QString &netns, const QString &arguments) {
        runIn(netns, QStringList{ip} + arguments.split(QLatin1Char(' ')));
    };
    in(m_client, QStringLiteral("address add %1.2/24 dev %2c").arg(peer.underlayPrefix, peer.veth));
    in(m_client, QStringLiteral("link set %1c up").arg(peer.veth));
    in(peer.netns, QStringLiteral("link set lo up"));
    in(peer.netns, QStringLiteral("address add %1.1/24 dev %2p").arg(peer.underlayPrefix, peer.veth));
    in(peer.netns, QStringLiteral("link set %1p up").arg(peer.veth));

    const QByteArray peerPrivate = run(QStringLiteral("wg"), {QStringLiteral("genkey")}).trimmed();
    // Kept in the peer because labPeer() hands it to the backend.
    peer.publicKey = QString::fromLatin1(run(QStringLiteral("wg"), {QStringLiteral("pubkey")}, peerPrivate).trimmed());

    // The peer: a wireguard-go interface that lets the client's tunnel address in.
    startProcess({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), peer.netns,
                  QStringLiteral("env"), QStringLiteral("WG_PROCESS_FOREGROUND=1"), QStringLiteral("wireguard-go"),
                  QStringLiteral("-f"), peer.interface});
    // `wg set` takes a private key as the path of a file, not as a value on the command line.
    const QString keyFile = m_folder.filePath(peer.interface + QStringLiteral(".key"));
    QFile key(keyFile);
    if (!key.open(QIODevice::WriteOnly) || key.write(peerPrivate) != peerPrivate.size()) {
        throw std::runtime_error("cannot write the peer's key file");
    }
    // Closing writes out what QFile has buffered; `wg` has to find the complete key.
    key.close();
    // The interface exists only once wireguard-go has made it, so configuring it any earlier would
    // fail.
    waitForUserspaceInterface(peer.interface);
    // WireGuard drops decrypted packets whose source is outside allowed-ips. With /32 just the one
    // address assigned to the client gets through, and replies to it are sent to this client.
    runIn(peer.netns, {QStringLiteral("wg"), QStringLiteral("set"), peer.interface, QStringLiteral("private-key"),
                       keyFile, QStringLiteral("listen-port"), QString::number(kPeerPort), QStringLiteral("peer"),
                       QString::fromLatin1(clientPublicKey), QStringLiteral("allowed-ips"),
                       peer.clientTunnelAddress + QStringLiteral("/32")});
    // Comes before the servers below, which can bind to the tunnel address only when the interface
    // has it. Both peers may use the same address, as their namespaces are separate.
    in(peer.netns, QStringLiteral("address add %1/24 dev %2").arg(QLatin1String(kPeerTunnelAddress), peer.interface));
    in(peer.netns, QStringLiteral("link set %1 up").arg(peer.interface));

    // The tunnel side: the public-IP echo and the tunnel's DNS server.
    startServer(peer.netns, QStringLiteral(ZEMBREL_IP_ECHO_SERVER), QLatin1String(kPeerTunnelAddress), kEchoPort);
    startServer(peer.netns, QStringLiteral(ZEMBREL_UDP_ECHO_SERVER), QLatin1String(kPeerTunnelAddress), kDnsPort);
}

void NetworkLab::startServer(const QString &netns, const QString &program, const QString &address, int port)
{
    // Both responders are given an address and a port in that order. `ip netns exec` replaces
    // itself with the program, so stopping the process later reaches the responder itself.
    startProcess({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), netns, program, address,
                  QString::number(port)});
}

// Tries to connect and does not merely look for the file, because a socket file left by a dead
// process would exist without anyone listening.
void NetworkLab::waitForUserspaceInterface(const QString &name)
{
    const QString path = QDir(QLatin1String(kUserspaceSocketDirectory)).filePath(name + QStringLiteral(".sock"));
    for (int poll = 0; poll < kUserspaceStartPolls; ++poll) {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(kUserspaceStartPollMs)) {
            return;
        }
        QThread::msleep(kUserspaceStartPollMs);
    }
    throw std::runtime_error(QStringLiteral("wireguard-go did not open %1").arg(name).toStdString());
}

// Gives a text a test can compare before and after a connection, covering routes, rules, links and
// firewall.
QByteArray NetworkLab::clientNetworkSnapshot() const
{
    QByteArray snapshot;
    for (const QString &command :
         {QStringLiteral("ip -4 route show table all"), QStringLiteral("ip -6 route show table all"),
          QStringLiteral("ip -4 rule"), QStringLiteral("ip -6 rule"), QStringLiteral("ip link"),
          QStringLiteral("nft list ruleset")}) {
        for (const QByteArray &line : runIn(m_client, command.split(QLatin1Char(' '))).split('\n')) {
            // Link-local and multicast lines are left out: the kernel adds such routes by itself
            // when a link comes up, so they would make equal states look different.
            if (!line.contains("fe80") && !line.contains("ff00")) {
                snapshot += line + '\n';
            }
        }
    }
    return snapshot;
}

// Works as best it can: when a command here fails, the function goes on or returns and does not
// throw.
void NetworkLab::removeLeftoversOfDeadRuns()
{
    QProcess list;
    list.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("list")});
    if (!list.waitForFinished(kProcessLimitMs)) {
        return;
    }
    for (const QByteArray &line : list.readAllStandardOutput().split('\n')) {
        // "NAME" or "NAME (id: N)"
        const QString name = QString::fromLocal8Bit(line.trimmed()).section(QLatin1Char(' '), 0, 0);
        qint64 owner = 0;
        for (const char *prefix : {kClientNamespacePrefix, kPeerNamespacePrefix, kSecondPeerNamespacePrefix}) {
            // A prefix that does not fit gives 0, so the maximum is the PID found by the one that
            // does.
            owner = std::max(owner, ownerOf(name, QLatin1String(prefix)));
        }
        // Skips namespaces that are not a lab's and those of runs still alive, this one included.
        if (owner == 0 || processExists(owner)) {
            continue;
        }
        // Programs left inside (wireguard-go, the echo, the helper) would keep its interfaces.
        QProcess pids;
        pids.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("pids"), name});
        if (pids.waitForFinished(kProcessLimitMs)) {
            for (const QByteArray &pid : pids.readAllStandardOutput().split('\n')) {
                // The empty line at the end of the output converts to 0, and kill() with 0 would
                // signal the test's own process group.
                if (const int value = pid.trimmed().toInt(); value > 0) {
                    ::kill(value, SIGKILL);
                }
            }
        }
        QProcess::execute(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("del"), name});
    }
    // wireguard-go's control sockets of interfaces named "zt" + a letter + a dead run's PID.
    static const QRegularExpression labSocket(QStringLiteral("^zt[a-z](\\d+)\\.sock$"));
    const QDir sockets{QLatin1String(kUserspaceSocketDirectory)};
    // Unix sockets are not regular files to QDir; without the System filter they would not be
    // listed.
    for (const QString &entry : sockets.entryList(QDir::System | QDir::Files)) {
        const QRegularExpressionMatch match = labSocket.match(entry);
        if (match.hasMatch() && !processExists(match.captured(1).toLongLong())) {
            QFile::remove(sockets.filePath(entry));
        }
    }
}

// For programs that keep running until tearDown(). It returns once the program has started,
// without waiting for it to end.
void NetworkLab::startProcess(const QStringList &command)
{
    auto process = std::make_unique<QProcess>();
    // Error messages go to the test's own error output, where they can be read next to the failure
    // they explain.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(command.first(), command.mid(1));
    if (!process->waitForStarted(kProcessLimitMs)) {
        throw std::runtime_error(QStringLiteral("%1 could not be started").arg(command.join(' ')).toStdString());
    }
    // The QProcess must be kept: destroying it would kill the program.
    m_processes.push_back(std::move(process));
}

void NetworkLab::stopPeer(int peer)
{
    const Peer &site = m_peers.at(peer);
    // Only the WireGuard interface goes. The peer's namespace and its underlay link stay, so the
    // address still exists but nothing answers on the WireGuard port.
    runIn(site.netns, {QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("del"), site.interface});
}

// Switching back on is valid only after switching off: deleting a table that is not there makes
// `nft` fail, and run() throws. Both chains accept by default, so the echo and DNS servers on the
// underlay stay reachable.
void NetworkLab::setPeerAnswering(int peer, bool answering)
{
    // A firewall in the peer's namespace that drops everything to and from its WireGuard port:
    // neither handshakes nor data get through either way, as with a server that went away. (A
    // peer that could still send would go on starting handshakes of its own, which the client
    // counts as received traffic.)
    const QString rules = answering ? QStringLiteral("delete table inet zt_unanswered")
                                    : QStringLiteral("add table inet zt_unanswered; "
                                                     "add chain inet zt_unanswered input "
                                                     "{ type filter hook input priority 0; policy accept; }; "
                                                     "add rule inet zt_unanswered input udp dport %1 drop; "
                                                     "add chain inet zt_unanswered output "
                                                     "{ type filter hook output priority 0; policy accept; }; "
                                                     "add rule inet zt_unanswered output udp sport %1 drop")
                                          .arg(kPeerPort);
    // The whole rule set is one argument and no shell is involved, so its braces and semicolons
    // need no quoting.
    runIn(m_peers.at(peer).netns, {QStringLiteral("nft"), rules});
}

// Returns null with the reason in `whyNot` when setUp() declines. If a later step throws, the
// unique_ptr destroys the half-built lab and so tears it down.
std::unique_ptr<NetworkLab> NetworkLab::entered(QString *whyNot)
{
    auto lab = std::make_unique<NetworkLab>();
    if (!lab->setUp(whyNot)) {
        return nullptr;
    }
    lab->enterClient();
    return lab;
}

// setns() moves only the calling thread. Threads it starts afterwards inherit the namespace, while
// those already running stay where they are, so enter before starting anything that has to work
// inside.
void NetworkLab::enterClient()
{
    // Opened only once, so a second call made from inside the client does not record the client's
    // namespace as the original.
    if (m_originalNamespace < 0) {
        m_originalNamespace = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    }
    // `ip netns add` makes each namespace available as a file under this directory.
    const int target =
        open(QFile::encodeName(QStringLiteral("/run/netns/") + m_client).constData(), O_RDONLY | O_CLOEXEC);
    if (target < 0 || setns(target, CLONE_NEWNET) != 0) {
        if (target >= 0) {
            close(target);
        }
        throw std::runtime_error("cannot enter the client namespace");
    }
    // The thread's membership now keeps the namespace alive; the descriptor is no longer needed.
    close(target);
}

// Must run on the thread that entered, for the same reason. The descriptor stays open, so the test
// may enter and leave repeatedly.
void NetworkLab::leaveClient()
{
    if (m_originalNamespace >= 0) {
        (void)setns(m_originalNamespace, CLONE_NEWNET);
    }
}

void NetworkLab::tearDown()
{
    // Comes first because a namespace lives on as long as a thread is in it, even after its name
    // has been deleted.
    leaveClient();
    if (m_originalNamespace >= 0) {
        close(m_originalNamespace);
        m_originalNamespace = -1;
    }
    for (auto &process : m_processes) {
        // Asks politely, allows 5 s, then kills. The programs have to be gone before the
        // namespaces are deleted, or they would hold them and their interfaces open.
        process->terminate();
        if (!process->waitForFinished(kProcessLimitMs)) {
            process->kill();
            process->waitForFinished();
        }
    }
    m_processes.clear();
    // Not even the client's namespace was made, so there is nothing to delete.
    if (!m_built) {
        return;
    }
    QProcess::execute(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("del"), m_client});
    for (const Peer &peer : m_peers) {
        // The result is ignored on purpose of coverage: a set-up that stopped early may not have
        // made this peer's namespace. Deleting one that exists also removes the veth ends inside
        // it.
        QProcess::execute(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("del"), peer.netns});
    }
    m_built = false;
}

} // namespace tunneltest
