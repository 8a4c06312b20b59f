// Real WireGuard tunnels through zembrel-tunneld, end to end: a real peer (wireguard-go + wg)
// and a public-IP echo in one namespace, the helper and the client's side in another, both made
// by the test (see network_lab.h). The test's main thread works inside the client namespace,
// so every address it reaches is one of the test's own.
#include "client_rig.h"
#include "helper_caller.h"
#include "lab_peer.h"
#include "network_lab.h"
#include "tunnel_helper_process.h"

#include "app/vpn/vpn_state.h"
#include "plugins/power/power_plugin.h"

#include "devbackend/real_peer.h"
#include "plugins/wireguard/system_tunnel.h"
#include "plugins/wireguard/wireguard_plugin.h"
#include "tunneld/kernel_routes.h"
#include "tunneld/tunnel_protocol.h"

#include "engine/channel.h"
#include "engine/channel_error.h"
#include "engine/channel_names.h"
#include "engine/plugin_registry.h"

#include "support/test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

using namespace std::chrono_literals;
using tunneltest::CallerSocket;
using tunneltest::ClientRig;
using tunneltest::HelperLines;
using tunneltest::labPeer;
using tunneltest::labPublicIpEchoUrl;
using tunneltest::NetworkLab;
using vpn::VpnStatus;

namespace {

constexpr int kConnectLimitMs = 5000;
constexpr int kProbeLimitMs = 700;
constexpr int kFetchLimitMs = 1500;
// The helper reads the tunnel's counters about once a second.
constexpr int kCountersReadMs = 1200;
constexpr int kCountersMs = 3000;
// The group the helper admits besides root in these tests, and one it does not.
constexpr auto kAllowedGroup = "nogroup";
constexpr gid_t kAllowedGid = 65534;
constexpr gid_t kOtherGid = 1;
constexpr uid_t kUnprivilegedUid = 65534;
const QByteArray kOriginalResolvConf = "nameserver 10.213.0.53\n";

// Short enough for a test to see a dead tunnel noticed and a reconnect run.
vpn::VpnTimings reconnectTimings()
{
    vpn::VpnTimings timings = ClientRig::labTimings();
    timings.statusPollInterval = 250ms;
    timings.deadTunnelLimit = 3s;
    timings.probeInterval = 1s;
    return timings;
}

// The dead limit above, a probe interval and a few status polls to spare.
constexpr int kReconnectNoticedMs = 3000 + 2000 + 1000;

QString realPeerConfig(const NetworkLab &lab, const QString &extraInterfaceLine = {}, int peer = NetworkLab::kFirstPeer)
{
    QString text = QString::fromStdString(devbackend::realPeerConfigText(labPeer(lab, peer)));
    if (!extraInterfaceLine.isEmpty()) {
        text.replace(QStringLiteral("[Interface]\n"), QStringLiteral("[Interface]\n%1\n").arg(extraInterfaceLine));
    }
    return text;
}

QVariantMap startArguments(const QString &config, bool killSwitch)
{
    return {{QStringLiteral("serverAddress"), QString::fromLatin1(NetworkLab::kPeerUnderlay)},
            {QStringLiteral("wgQuickConfig"), config},
            {QStringLiteral("providerBundleIdentifier"), QStringLiteral("test")},
            {QStringLiteral("killSwitch"), killSwitch}};
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether a DNS server (the lab's UDP responder) at `address` answers a lookup.
bool dnsAnswers(const char *address)
{
    QUdpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    const QByteArray lookup("\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x07example\x04test\x00\x00\x01\x00\x01",
                            29);
    socket.writeDatagram(lookup, QHostAddress(QLatin1String(address)), NetworkLab::kDnsPort);
    return socket.waitForReadyRead(kProbeLimitMs) && socket.receiveDatagram().data() == lookup;
}

// Whether the peer's underlay answers a TCP connection over IPv6.
bool ipv6UnderlayReachable()
{
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.connectToHost(QString::fromLatin1(NetworkLab::kPeerUnderlayV6), NetworkLab::kEchoPort);
    return socket.waitForConnected(kProbeLimitMs);
}

// Tries the peer's underlay echo over and over on a thread of its own (in the namespace of the
// thread that made it) while the test's thread runs the client, and counts the answers.
class UnderlayProbe final {
public:
    UnderlayProbe()
        : m_thread([this] {
              while (!m_done) {
                  ++m_tries;
                  if (answers()) {
                      ++m_answered;
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(kProbePauseMs));
              }
          })
    {
    }
    ~UnderlayProbe() { finish(); }
    UnderlayProbe(const UnderlayProbe &) = delete;
    UnderlayProbe &operator=(const UnderlayProbe &) = delete;

    // Stops probing; how many tries were made.
    int finish()
    {
        m_done = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        return m_tries;
    }
    [[nodiscard]] int answered() const { return m_answered; }

private:
    static constexpr int kProbePauseMs = 50;
    static constexpr int kProbeWaitMs = 200;

    static bool answers()
    {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(NetworkLab::kEchoPort);
        inet_pton(AF_INET, NetworkLab::kPeerUnderlay, &address.sin_addr);
        bool connected = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        if (!connected && errno == EINPROGRESS) {
            pollfd waiting{fd, POLLOUT, 0};
            int error = 0;
            socklen_t length = sizeof error;
            connected = poll(&waiting, 1, kProbeWaitMs) == 1
                        && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
        close(fd);
        return connected;
    }

    std::atomic<bool> m_done{false};
    std::atomic<int> m_tries{0};
    std::atomic<int> m_answered{0};
    std::thread m_thread;
};

} // namespace

class TunnelSystemTest final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<NetworkLab> m_lab;
    std::unique_ptr<tunneltest::TunnelHelperProcess> m_helper;
    // The plug-in on its own, for what the connect procedure never does.
    std::unique_ptr<engine::PluginRegistry> m_registry;
    std::unique_ptr<ClientRig> m_client;
    std::unique_ptr<QNetworkAccessManager> m_network;

    engine::Channel &channel() { return *m_registry->channel(QLatin1String(engine::channels::kWireGuard)); }

    QString stage() { return testsupport::await(channel().invoke(QStringLiteral("stage"))).toString(); }

    void startTunnel(const QString &config, bool killSwitch)
    {
        testsupport::await(channel().invoke(QStringLiteral("start"), startArguments(config, killSwitch)));
    }

    void stopTunnel() { testsupport::await(channel().invoke(QStringLiteral("stop"))); }

    QVariant traffic() { return testsupport::await(channel().invoke(QStringLiteral("traffic"))); }

    // What an operation of the plug-in's channel fails with; "" when it succeeds.
    QString failureOf(const QString &operation, const QVariantMap &arguments = {})
    {
        try {
            testsupport::await(channel().invoke(operation, arguments));
        } catch (const engine::ChannelError &error) {
            return error.message();
        }
        return {};
    }

    // The latest "signInWindow" event's closing time; -1 when none came.
    static qint64 lastSignInWindow(const QSignalSpy &events)
    {
        qint64 openUntil = -1;
        for (const QList<QVariant> &event : events) {
            if (event.at(0).toString() == QLatin1String("signInWindow")) {
                openUntil = event.at(1).toMap().value(QStringLiteral("openUntil")).toLongLong();
            }
        }
        return openUntil;
    }

    // What the public-IP echo on the peer's tunnel side answers; "" when it cannot be reached.
    QString publicIp()
    {
        QNetworkRequest request(QUrl(QStringLiteral("http://%1:%2/ip")
                                         .arg(QLatin1String(NetworkLab::kPeerTunnelAddress))
                                         .arg(NetworkLab::kEchoPort)));
        request.setTransferTimeout(kFetchLimitMs);
        // Each tunnel has its own address: a connection kept from another one would be dropped.
        request.setRawHeader("Connection", "close");
        std::unique_ptr<QNetworkReply> reply(m_network->get(request));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        if (!finished.wait(kFetchLimitMs * 2) || reply->error() != QNetworkReply::NoError) {
            return {};
        }
        return QString::fromLatin1(reply->readAll()).trimmed();
    }

    // Whether the peer's underlay address answers a TCP connection: the way out that the kill
    // switch closes.
    static bool underlayReachable()
    {
        QTcpSocket socket;
        socket.setProxy(QNetworkProxy::NoProxy);
        socket.connectToHost(QString::fromLatin1(NetworkLab::kPeerUnderlay), NetworkLab::kEchoPort);
        return socket.waitForConnected(kProbeLimitMs);
    }

    QByteArray ruleset() const
    {
        return NetworkLab::runIn(m_lab->clientNamespace(),
                                 {QStringLiteral("nft"), QStringLiteral("list"), QStringLiteral("ruleset")});
    }

    // Starts `rig` (two machines) with the kill switch on, connects it to the first machine and
    // starts the status polling that watches the tunnel's health.
    void connectToTheFirstMachineAndWatch(ClientRig &rig)
    {
        QVERIFY_THROWS_NO_EXCEPTION(rig.start());
        QVERIFY_THROWS_NO_EXCEPTION(rig.setKillSwitch(true));
        vpn::VpnController &vpn = rig.vpn();
        QVERIFY_THROWS_NO_EXCEPTION(testsupport::await(vpn.connect(
            vpn::VpnProtocol::wireguard, QLatin1String(ClientRig::kMachineDomain), ClientRig::kMachineId, true)));
        QCOMPARE(vpn.state()->status, VpnStatus::connected);
        QVERIFY_THROWS_NO_EXCEPTION(testsupport::await(vpn.startStatusPolling()));
    }

private slots:
    void initTestCase()
    {
        QString whyNot;
        QVERIFY_THROWS_NO_EXCEPTION(m_lab = NetworkLab::entered(&whyNot));
        if (!m_lab) {
            QSKIP(qPrintable(QStringLiteral("real tunnels cannot run here: %1").arg(whyNot)));
        }
        tunneltest::TunnelHelperOptions options;
        options.resolvConf = kOriginalResolvConf;
        QVERIFY_THROWS_NO_EXCEPTION(m_helper = std::make_unique<tunneltest::TunnelHelperProcess>(
                                        m_lab->clientNamespace(), m_lab->folder(), m_lab->clientInterface(),
                                        QLatin1String(kAllowedGroup), options));
        QVERIFY_THROWS_NO_EXCEPTION(m_helper->start());

        m_registry = std::make_unique<engine::PluginRegistry>();
        plugins::WireGuardSettings settings;
        settings.backend = plugins::WireGuardBackend::system;
        settings.helperSocketPath = m_helper->socketPath();
        auto registrar = m_registry->registrarFor(QStringLiteral("wireguard"));
        plugins::registerWireGuardPlugin(registrar, settings);
        // As the client does before its first look at the stage: this reaches the helper.
        QVERIFY_THROWS_NO_EXCEPTION(testsupport::await(channel().invoke(QStringLiteral("initialize"))));
        // One machine only: the tests of failed connects need every attempt to fail.
        m_client = std::make_unique<ClientRig>(m_helper->socketPath(), labPeer(*m_lab), labPublicIpEchoUrl(),
                                               ClientRig::labTimings());
        QVERIFY_THROWS_NO_EXCEPTION(m_client->start());
        m_network = std::make_unique<QNetworkAccessManager>();
        m_network->setProxy(QNetworkProxy::NoProxy);
    }

    void cleanup()
    {
        if (m_registry) {
            try {
                stopTunnel();
            } catch (...) {
                // The test's own checks already said what went wrong.
            }
        }
    }

    void cleanupTestCase()
    {
        m_network.reset();
        m_client.reset();
        m_registry.reset();
        m_helper.reset();
        m_lab.reset();
    }

    void connectsThroughThePeerAndDisconnectRestores()
    {
        const QByteArray before = m_lab->clientNetworkSnapshot();
        QCOMPARE(publicIp(), QString()); // no way to the tunnel side without the tunnel

        vpn::VpnController &vpn = m_client->vpn();
        QVERIFY_THROWS_NO_EXCEPTION(testsupport::await(vpn.connect(
            vpn::VpnProtocol::wireguard, QLatin1String(ClientRig::kMachineDomain), ClientRig::kMachineId, false)));
        QCOMPARE(vpn.state()->status, VpnStatus::connected);
        QCOMPARE(stage(), QStringLiteral("connected"));
        // The address the client shows is what the echo behind the peer saw: the tunnel's.
        QTRY_COMPARE_WITH_TIMEOUT(vpn.state()->currentIp,
                                  std::optional<QString>(QLatin1String(NetworkLab::kClientTunnelAddress)),
                                  kConnectLimitMs);
        QCOMPARE(readFile(m_helper->resolvConfPath()),
                 QByteArray("# Written by zembrel-tunneld while the VPN is connected; restored on disconnect.\n"
                            "nameserver 10.214.0.1\n"));

        QVERIFY_THROWS_NO_EXCEPTION(testsupport::await(vpn.disconnect()));
        QCOMPARE(vpn.state()->status, VpnStatus::disconnected);
        QCOMPARE(stage(), QStringLiteral("disconnected"));
        QCOMPARE(m_lab->clientNetworkSnapshot(), before);
        QCOMPARE(readFile(m_helper->resolvConfPath()), kOriginalResolvConf);
        QCOMPARE(publicIp(), QString());
    }

    void clientGoneWithoutStopTearsDown()
    {
        const QByteArray before = m_lab->clientNetworkSnapshot();
        {
            QLocalSocket socket;
            socket.connectToServer(m_helper->socketPath());
            QVERIFY(socket.waitForConnected(kConnectLimitMs));
            const QJsonObject start{{QStringLiteral("id"), 1},
                                    {QStringLiteral("op"), QStringLiteral("start")},
                                    {QStringLiteral("wgQuickConfig"), realPeerConfig(*m_lab)},
                                    {QStringLiteral("killSwitch"), false}};
            socket.write(QJsonDocument(start).toJson(QJsonDocument::Compact) + '\n');
            QByteArray said;
            QTRY_VERIFY_WITH_TIMEOUT((said += socket.readAll()).contains("\"id\":1,\"ok\":true"), kConnectLimitMs);
            QVERIFY(m_lab->clientNetworkSnapshot() != before);
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_lab->clientNetworkSnapshot(), before, kConnectLimitMs);
        QCOMPARE(readFile(m_helper->resolvConfPath()), kOriginalResolvConf);
    }

    void commandKeysNeverRun_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("straightToHelper"); // past the plug-in's own filter
        for (const char *key : {"PreUp", "PostUp", "PreDown", "PostDown"}) {
            QTest::addRow("%s through the plug-in", key) << QString::fromLatin1(key) << false;
            QTest::addRow("%s straight to the helper", key) << QString::fromLatin1(key) << true;
        }
    }

    void commandKeysNeverRun()
    {
        QFETCH(QString, key);
        QFETCH(bool, straightToHelper);
        const QString marker = m_lab->folder() + QStringLiteral("/ran-") + key;
        const QString config = realPeerConfig(*m_lab, QStringLiteral("%1 = touch %2").arg(key, marker));
        if (straightToHelper) {
            QLocalSocket socket;
            socket.connectToServer(m_helper->socketPath());
            QVERIFY(socket.waitForConnected(kConnectLimitMs));
            const QJsonObject start{{QStringLiteral("id"), 1},
                                    {QStringLiteral("op"), QStringLiteral("start")},
                                    {QStringLiteral("wgQuickConfig"), config}};
            socket.write(QJsonDocument(start).toJson(QJsonDocument::Compact) + '\n');
            QByteArray said;
            QTRY_VERIFY_WITH_TIMEOUT((said += socket.readAll()).contains("\"id\":1,\"ok\":true"), kConnectLimitMs);
            QTRY_VERIFY_WITH_TIMEOUT((said += socket.readAll()).contains("\"stage\":\"connected\""), kConnectLimitMs);
            socket.write("{\"id\":2,\"op\":\"stop\"}\n");
            QTRY_VERIFY_WITH_TIMEOUT((said += socket.readAll()).contains("\"id\":2,\"ok\":true"), kConnectLimitMs);
        } else {
            QVERIFY_THROWS_NO_EXCEPTION(startTunnel(config, false));
            QTRY_COMPARE_WITH_TIMEOUT(stage(), QStringLiteral("connected"), kConnectLimitMs);
        }
        QVERIFY_THROWS_NO_EXCEPTION(stopTunnel());
        QVERIFY2(!QFile::exists(marker), qPrintable(key + QStringLiteral(" ran a command")));
    }

    void callersOutsideTheGroupAreRefused_data()
    {
        QTest::addColumn<uid_t>("uid");
        QTest::addColumn<gid_t>("gid");
        QTest::addColumn<std::vector<gid_t>>("groups");
        QTest::addColumn<QString>("expected"); // "greeting", "socket refuses" or "helper refuses"
        QTest::newRow("root") << uid_t(0) << gid_t(0) << std::vector<gid_t>{} << "greeting";
        QTest::newRow("member of the allowed group")
            << kUnprivilegedUid << kAllowedGid << std::vector<gid_t>{} << "greeting";
        // The socket is open to root and the group only.
        QTest::newRow("outside the group") << kUnprivilegedUid << kOtherGid << std::vector<gid_t>{} << "socket refuses";
        // A process may carry the group without the account being in it: past the socket's
        // permissions, the helper's own check still refuses.
        QTest::newRow("group carried by the process only")
            << kUnprivilegedUid << kOtherGid << std::vector<gid_t>{kAllowedGid} << "helper refuses";
    }

    void callersOutsideTheGroupAreRefused()
    {
        QFETCH(uid_t, uid);
        QFETCH(gid_t, gid);
        QFETCH(std::vector<gid_t>, groups);
        QFETCH(QString, expected);
        const CallerSocket caller = tunneltest::connectAs(uid, gid, m_helper->socketPath(), groups);
        if (expected == QLatin1String("socket refuses")) {
            QCOMPARE(caller.error, EACCES);
            return;
        }
        QCOMPARE(caller.error, 0);
        HelperLines lines(caller);
        const QJsonObject greeting = lines.greeting();
        QVERIFY2(!greeting.isEmpty(), "the helper said nothing");
        if (expected == QLatin1String("greeting")) {
            QCOMPARE(greeting.value(QStringLiteral("event")).toString(), QStringLiteral("stage"));
        } else {
            QCOMPARE(greeting.value(QStringLiteral("ok")).toBool(true), false);
            QVERIFY(
                greeting.value(QStringLiteral("error")).toString().toLower().contains(QStringLiteral("permission")));
        }
    }

    void startWithoutHelperSaysHowToStartIt()
    {
        plugins::wireguard::SystemTunnel tunnel(m_lab->folder() + QStringLiteral("/no-helper.sock"));
        plugins::wireguard::TunnelStartRequest request;
        request.wgQuickConfig = realPeerConfig(*m_lab);
        try {
            testsupport::await(tunnel.start(request));
            QFAIL("start succeeded without a helper");
        } catch (const engine::ChannelError &error) {
            QCOMPARE(error.message(), QString::fromLatin1(plugins::wireguard::kHelperNotRunningMessage));
        }
        // Nothing to stop is not a failure, unless the stop is to lift a block that may still be in
        // place: then it says so, and how to lift it.
        QVERIFY_THROWS_NO_EXCEPTION(testsupport::await(tunnel.stop({.keepBlock = true})));
        try {
            testsupport::await(tunnel.stop({}));
            QFAIL("a stop that could not lift the block succeeded");
        } catch (const engine::ChannelError &error) {
            QCOMPARE(error.message(), QString::fromLatin1(plugins::wireguard::kBlockMayRemainMessage));
        }
    }

    void helperStartedAfterACrashPutsDnsAndRoutesBack()
    {
        const QByteArray before = m_lab->clientNetworkSnapshot();
        QVERIFY_THROWS_NO_EXCEPTION(startTunnel(realPeerConfig(*m_lab), false));
        QTRY_COMPARE_WITH_TIMEOUT(stage(), QStringLiteral("connected"), kConnectLimitMs);
        const QByteArray tunnelDns = readFile(m_helper->resolvConfPath());
        QVERIFY(tunnelDns != kOriginalResolvConf);

        m_helper->crash();
        QCOMPARE(readFile(m_helper->resolvConfPath()), tunnelDns); // nobody put it back
        QVERIFY(m_lab->clientNetworkSnapshot() != before);

        QVERIFY_THROWS_NO_EXCEPTION(m_helper->start());
        QCOMPARE(readFile(m_helper->resolvConfPath()), kOriginalResolvConf);
        QCOMPARE(m_lab->clientNetworkSnapshot(), before);
        // The client's side learns of the crash once its event loop reads the closed connection.
        QTRY_COMPARE_WITH_TIMEOUT(stage(), QStringLiteral("disconnected"), kConnectLimitMs);
    }

    // A local network that hands out a narrower route through its gateway (a rogue DHCP
    // server's 0.0.0.0/1) does not take traffic past the tunnel, while the local network's own
    // subnet stays reachable without the kill switch.
    void tunnelWinsOverRoutesThroughAGateway()
    {
        vpn::VpnController &vpn = m_client->vpn();
        QVERIFY_THROWS_NO_EXCEPTION(testsupport::await(vpn.connect(
            vpn::VpnProtocol::wireguard, QLatin1String(ClientRig::kMachineDomain), ClientRig::kMachineId, false)));
        QCOMPARE(vpn.state()->status, VpnStatus::connected);
        const QString netns = m_lab->clientNamespace();
        const QString gateway = QString::fromLatin1(NetworkLab::kPeerUnderlay);
        for (const QString &half : {QStringLiteral("0.0.0.0/1"), QStringLiteral("128.0.0.0/1")}) {
            NetworkLab::runIn(netns, {QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("add"), half,
                                      QStringLiteral("via"), gateway});
        }
        const QString seen = publicIp();
        // What the routing said, for a failure to show.
        const QByteArray routing =
            NetworkLab::runIn(netns, {QStringLiteral("ip"), QStringLiteral("rule")})
            + NetworkLab::runIn(netns, {QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("show"),
                                        QStringLiteral("table"), QStringLiteral("all")})
            + NetworkLab::runIn(netns, {QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("get"),
                                        QString::fromLatin1(NetworkLab::kPeerTunnelAddress)});
        const bool neighbourReachable = underlayReachable();
        for (const QString &half : {QStringLiteral("0.0.0.0/1"), QStringLiteral("128.0.0.0/1")}) {
            NetworkLab::runIn(netns, {QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("del"), half});
        }
        QVERIFY2(seen == QLatin1String(NetworkLab::kClientTunnelAddress),
                 qPrintable(QStringLiteral("the echo saw %1 with\n").arg(seen) + QString::fromLatin1(routing)));
        QVERIFY2(neighbourReachable, "the local network's own subnet was cut off");
        QVERIFY_THROWS_NO_EXCEPTION(testsupport::await(vpn.disconnect()));
    }

    // The helper reads the local networks' routes over netlink: they must be the plain on-link
    // routes that ip lists for the main table, of both families, and no others.
    void onLinkRoutesAreTheOnesIpLists()
    {
        for (const bool v6 : {false, true}) {
            QStringList listedByIp;
            const QByteArray listing = NetworkLab::run(
                QStringLiteral("ip"),
                {v6 ? QStringLiteral("-6") : QStringLiteral("-4"), QStringLiteral("route"), QStringLiteral("show"),
                 QStringLiteral("table"), QStringLiteral("main"), QStringLiteral("proto"), QStringLiteral("kernel")});
            for (const QByteArray &line : listing.split('\n')) {
                const QStringList words = QString::fromLatin1(line).simplified().split(QLatin1Char(' '));
                if (words.size() >= 3 && words.at(1) == QLatin1String("dev")
                    && !words.contains(QStringLiteral("via"))) {
                    const QPair<QHostAddress, int> network = QHostAddress::parseSubnet(words.first());
                    listedByIp.append(network.first.toString() + QLatin1Char('/') + QString::number(network.second)
                                      + QLatin1Char(' ') + words.at(2));
                }
            }
            QStringList readOverNetlink;
            for (const tunneld::OnLinkRoute &route : tunneld::kernelOnLinkRoutes(v6)) {
                readOverNetlink.append(route.network.toString() + QLatin1Char('/') + QString::number(route.prefixLength)
                                       + QLatin1Char(' ') + route.device);
            }
            listedByIp.sort();
            readOverNetlink.sort();
            QCOMPARE(readOverNetlink, listedByIp);
            QVERIFY2(!listedByIp.isEmpty(),
                     v6 ? "the lab's client has no IPv6 link route" : "the lab's client has no subnet");
        }
    }

    // An administrator's own "wg0", and an interface of the helper's own name that the helper
    // did not make, survive every start, connect and stop.
    void foreignInterfacesAreLeftAlone()
    {
        const QString netns = m_lab->clientNamespace();
        const auto exists = [&netns](const QString &name) {
            return NetworkLab::runIn(netns, {QStringLiteral("ip"), QStringLiteral("-o"), QStringLiteral("link")})
                       .contains(": " + name.toLatin1() + ":")
                   || NetworkLab::runIn(netns, {QStringLiteral("ip"), QStringLiteral("-o"), QStringLiteral("link")})
                          .contains(": " + name.toLatin1() + "@");
        };
        // Any kind of interface will do as the administrator's; a veth pair needs no kernel module
        // beyond what the lab already uses.
        const QString adminTunnel = QStringLiteral("wg0");
        NetworkLab::runIn(netns, {QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("add"), adminTunnel,
                                  QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"),
                                  QStringLiteral("name"), QStringLiteral("wg0-peer")});

        m_helper->stop();
        QVERIFY_THROWS_NO_EXCEPTION(m_helper->start());
        vpn::VpnController &vpn = m_client->vpn();
        QVERIFY_THROWS_NO_EXCEPTION(testsupport::await(vpn.connect(
            vpn::VpnProtocol::wireguard, QLatin1String(ClientRig::kMachineDomain), ClientRig::kMachineId, false)));
        QCOMPARE(vpn.state()->status, VpnStatus::connected);
        QVERIFY_THROWS_NO_EXCEPTION(testsupport::await(vpn.disconnect()));
        QVERIFY(!exists(m_lab->clientInterface()));
        QVERIFY(exists(adminTunnel));

        // A helper told to use a name that is taken refuses to start a tunnel and removes nothing.
        const QString otherFolder = m_lab->folder() + QStringLiteral("/other-helper");
        QVERIFY(QDir().mkpath(otherFolder));
        tunneltest::TunnelHelperProcess other(netns, otherFolder, adminTunnel, QLatin1String(kAllowedGroup));
        QVERIFY_THROWS_NO_EXCEPTION(other.start());
        plugins::wireguard::SystemTunnel tunnel(other.socketPath());
        plugins::wireguard::TunnelStartRequest request;
        request.wgQuickConfig = realPeerConfig(*m_lab);
        try {
            testsupport::await(tunnel.start(request));
            QFAIL("a tunnel was started on an interface the helper did not create");
        } catch (const engine::ChannelError &error) {
            QVERIFY2(error.message().contains(QStringLiteral("did not create")), qPrintable(error.message()));
        }
        QVERIFY_THROWS_NO_EXCEPTION(testsupport::await(tunnel.stop({})));
        other.stop();
        QVERIFY(exists(adminTunnel));
        NetworkLab::runIn(netns, {QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("del"), adminTunnel});
    }

    // Whether or not the kill switch is on, a tunnel that carries no IPv6 keeps IPv6 from going
    // around it, and one that sets DNS servers keeps lookups from reaching any other; both work
    // again once it is down.
    void noLeaksAroundTheTunnel_data()
    {
        QTest::addColumn<bool>("killSwitch");
        QTest::newRow("kill switch off") << false;
        QTest::newRow("kill switch on") << true;
    }

    void noLeaksAroundTheTunnel()
    {
        QFETCH(bool, killSwitch);
        QVERIFY(ipv6UnderlayReachable());
        QVERIFY(dnsAnswers(NetworkLab::kPeerUnderlay));
        QVERIFY_THROWS_NO_EXCEPTION(startTunnel(realPeerConfig(*m_lab), killSwitch));
        QTRY_COMPARE_WITH_TIMEOUT(stage(), QStringLiteral("connected"), kConnectLimitMs);
        QVERIFY2(dnsAnswers(NetworkLab::kPeerTunnelAddress), "the tunnel's own DNS server did not answer");
        QVERIFY2(!ipv6UnderlayReachable(), "IPv6 went around the tunnel");
        QVERIFY2(!dnsAnswers(NetworkLab::kPeerUnderlay), "a lookup reached a DNS server outside the tunnel");

        QVERIFY_THROWS_NO_EXCEPTION(stopTunnel());
        QVERIFY(ipv6UnderlayReachable());
        QVERIFY(dnsAnswers(NetworkLab::kPeerUnderlay));
        QVERIFY(!ruleset().contains("zembrel"));
    }

    // A network whose sign-in page must be reached first: the block is lifted for the seconds
    // asked and comes back by itself; a start closes a window that is still open.
    void signInWindowLiftsTheBlockForAWhile()
    {
        QSignalSpy events(&channel(), &engine::Channel::event);
        QVERIFY_THROWS_NO_EXCEPTION(startTunnel(realPeerConfig(*m_lab), true));
        QTRY_COMPARE_WITH_TIMEOUT(stage(), QStringLiteral("connected"), kConnectLimitMs);
        QVERIFY2(!failureOf(QStringLiteral("openForSignIn"), {{QStringLiteral("seconds"), 1}}).isEmpty(),
                 "the block was lifted under a running tunnel");
        QVERIFY_THROWS_NO_EXCEPTION(
            testsupport::await(channel().invoke(QStringLiteral("stop"), {{QStringLiteral("keepBlock"), true}})));
        QVERIFY(!underlayReachable());

        const qint64 asked = QDateTime::currentSecsSinceEpoch();
        QVERIFY_THROWS_NO_EXCEPTION(
            testsupport::await(channel().invoke(QStringLiteral("openForSignIn"), {{QStringLiteral("seconds"), 1}})));
        QVERIFY(lastSignInWindow(events) >= asked + 1);
        QVERIFY2(underlayReachable(), "the sign-in window did not lift the block");
        QTRY_COMPARE_WITH_TIMEOUT(lastSignInWindow(events), qint64(0), kConnectLimitMs);
        QVERIFY2(!underlayReachable(), "the block did not come back after the sign-in window");
        QVERIFY(ruleset().contains("zembrel_killswitch"));

        QVERIFY_THROWS_NO_EXCEPTION(
            testsupport::await(channel().invoke(QStringLiteral("openForSignIn"), {{QStringLiteral("seconds"), 600}})));
        QVERIFY(lastSignInWindow(events) > 0);
        QVERIFY_THROWS_NO_EXCEPTION(startTunnel(realPeerConfig(*m_lab), true));
        QCOMPARE(lastSignInWindow(events), qint64(0));
        QVERIFY_THROWS_NO_EXCEPTION(stopTunnel());
        QVERIFY(underlayReachable());
    }

    // The helper restarts under a connected client (an upgrade): the plug-in finds it again by
    // itself, the tunnel that went with it reads "disconnected", and the block is what the new
    // helper says, here lifted by hand while the helper was away (its table and its record).
    void restartedHelperIsFoundAgain()
    {
        QVERIFY_THROWS_NO_EXCEPTION(m_client->setKillSwitch(true));
        vpn::VpnController &vpn = m_client->vpn();
        QVERIFY_THROWS_NO_EXCEPTION(testsupport::await(vpn.connect(
            vpn::VpnProtocol::wireguard, QLatin1String(ClientRig::kMachineDomain), ClientRig::kMachineId, false)));
        QCOMPARE(vpn.state()->status, VpnStatus::connected);
        engine::Channel &clientChannel = m_client->tunnelChannel();
        // The test's own plug-in heard the block come too, and nothing calls it from here on.
        QSignalSpy events(&channel(), &engine::Channel::event);

        m_helper->stop();
        NetworkLab::runIn(m_lab->clientNamespace(),
                          {QStringLiteral("nft"), QStringLiteral("delete"), QStringLiteral("table"),
                           QStringLiteral("inet"), QStringLiteral("zembrel_killswitch")});
        QVERIFY(QFile::remove(m_lab->folder() + QStringLiteral("/state/kill-switch.json")));
        QTRY_COMPARE_WITH_TIMEOUT(testsupport::await(clientChannel.invoke(QStringLiteral("stage"))).toString(),
                                  QStringLiteral("disconnected"), kConnectLimitMs);
        QVERIFY_THROWS_NO_EXCEPTION(m_helper->start());

        // Nobody calls: the plug-in reconnects on its own and learns the block is gone.
        const QList<QVariant> lifted{QStringLiteral("blocking"), QVariantMap{{QStringLiteral("blocking"), false}}};
        QTRY_VERIFY_WITH_TIMEOUT(events.contains(lifted), kConnectLimitMs);
        QCOMPARE(testsupport::await(clientChannel.invoke(QStringLiteral("stage"))).toString(),
                 QStringLiteral("disconnected"));
        QCOMPARE(testsupport::await(clientChannel.invoke(QStringLiteral("traffic"))), QVariant());

        QVERIFY_THROWS_NO_EXCEPTION(testsupport::await(vpn.disconnect()));
        QVERIFY_THROWS_NO_EXCEPTION(m_client->setKillSwitch(false));
    }

    // The catalogue with two machines: the second leads to the second peer, whose echo sees
    // the client's address in that tunnel.
    void secondMachineLeadsToTheSecondPeer()
    {
        ClientRig rig(m_helper->socketPath(), labPeer(*m_lab), labPublicIpEchoUrl(), ClientRig::labTimings(),
                      labPeer(*m_lab, NetworkLab::kSecondPeer));
        QVERIFY_THROWS_NO_EXCEPTION(rig.start());
        vpn::VpnController &vpn = rig.vpn();
        QVERIFY_THROWS_NO_EXCEPTION(
            testsupport::await(vpn.connect(vpn::VpnProtocol::wireguard, QLatin1String(ClientRig::kSecondMachineDomain),
                                           ClientRig::kSecondMachineId, false)));
        QCOMPARE(vpn.state()->status, VpnStatus::connected);
        QTRY_COMPARE_WITH_TIMEOUT(vpn.state()->currentIp,
                                  std::optional<QString>(QLatin1String(NetworkLab::kSecondClientTunnelAddress)),
                                  kConnectLimitMs);
        QVERIFY_THROWS_NO_EXCEPTION(testsupport::await(vpn.disconnect()));
    }

    // The first machine's server stops answering while connected with the kill switch on: the
    // client notices, reconnects through the second machine, and nothing leaves outside the
    // tunnel at any moment on the way.
    void deadTunnelReconnectsThroughTheSecondMachine()
    {
        ClientRig rig(m_helper->socketPath(), labPeer(*m_lab), labPublicIpEchoUrl(), reconnectTimings(),
                      labPeer(*m_lab, NetworkLab::kSecondPeer));
        connectToTheFirstMachineAndWatch(rig);
        if (QTest::currentTestFailed()) {
            return;
        }
        vpn::VpnController &vpn = rig.vpn();
        QTRY_COMPARE_WITH_TIMEOUT(vpn.state()->currentIp,
                                  std::optional<QString>(QLatin1String(NetworkLab::kClientTunnelAddress)),
                                  kConnectLimitMs);

        UnderlayProbe probe;
        m_lab->setPeerAnswering(NetworkLab::kFirstPeer, false);
        const auto reviveFirstPeer = qScopeGuard([this] { m_lab->setPeerAnswering(NetworkLab::kFirstPeer, true); });
        QTRY_VERIFY_WITH_TIMEOUT(vpn.state()->isReconnecting, kReconnectNoticedMs);
        QCOMPARE(vpn.state()->status, VpnStatus::connecting);
        QTRY_VERIFY_WITH_TIMEOUT(vpn.state()->status == VpnStatus::connected && !vpn.state()->isReconnecting, 20000);
        QVERIFY2(vpn.state()->currentServer == QLatin1String(ClientRig::kSecondMachineDomain),
                 qPrintable(vpn.state()->toString()));
        QCOMPARE(publicIp(), QString::fromLatin1(NetworkLab::kSecondClientTunnelAddress));
        QTRY_COMPARE_WITH_TIMEOUT(vpn.state()->currentIp,
                                  std::optional<QString>(QLatin1String(NetworkLab::kSecondClientTunnelAddress)),
                                  kConnectLimitMs);
        QVERIFY2(probe.finish() > 0, "the probe never ran");
        QCOMPARE(probe.answered(), 0);

        QVERIFY_THROWS_NO_EXCEPTION(testsupport::await(vpn.disconnect()));
        QVERIFY(!ruleset().contains("zembrel"));
    }

    // Waking from sleep, told through the power plug-in's entry point where logind's signal
    // arrives, and a new address on the underlay, seen by the connectivity plug-in watching this
    // namespace, each bring the tunnel up again with a fresh handshake; traffic then flows.
    void wakeAndANewUnderlayAddressBringTheTunnelBack()
    {
        ClientRig rig(m_helper->socketPath(), labPeer(*m_lab), labPublicIpEchoUrl(), reconnectTimings());
        QVERIFY_THROWS_NO_EXCEPTION(rig.followPlatformEvents(300ms));
        QVERIFY_THROWS_NO_EXCEPTION(rig.start());
        vpn::VpnController &vpn = rig.vpn();
        QVERIFY_THROWS_NO_EXCEPTION(testsupport::await(vpn.connect(
            vpn::VpnProtocol::wireguard, QLatin1String(ClientRig::kMachineDomain), ClientRig::kMachineId, false)));
        QCOMPARE(vpn.state()->status, VpnStatus::connected);
        bool reconnecting = false;
        vpn.stateHolder().listen(&rig.vpn(), [&reconnecting](const auto &, const std::optional<vpn::VpnState> &next) {
            reconnecting = reconnecting || (next && next->isReconnecting);
        });

        // Fires `trigger` and waits for the connection to come back as a new one.
        const auto reconnectsAfter = [&](const char *what, const std::function<void()> &trigger) {
            const QDateTime before = vpn.state()->connectionStartTime.value_or(QDateTime());
            reconnecting = false;
            trigger();
            QTRY_VERIFY2_WITH_TIMEOUT(reconnecting && vpn.state()->status == VpnStatus::connected
                                          && vpn.state()->connectionStartTime > before,
                                      what, kConnectLimitMs);
            QCOMPARE(publicIp(), QString::fromLatin1(NetworkLab::kClientTunnelAddress));
        };

        reconnectsAfter("wake from sleep", [&rig] {
            rig.power().prepareForSleep(true);
            rig.power().prepareForSleep(false);
        });
        if (QTest::currentTestFailed()) {
            return;
        }
        const QString netns = m_lab->clientNamespace();
        const QStringList secondAddress{QStringLiteral("10.213.0.20/24"), QStringLiteral("dev"),
                                        m_lab->clientUnderlayInterface()};
        reconnectsAfter("a new underlay address", [&] {
            NetworkLab::runIn(netns, QStringList{QStringLiteral("ip"), QStringLiteral("addr"), QStringLiteral("add")}
                                         + secondAddress);
        });
        QVERIFY_THROWS_NO_EXCEPTION(testsupport::await(vpn.disconnect()));
        NetworkLab::runIn(netns, QStringList{QStringLiteral("ip"), QStringLiteral("addr"), QStringLiteral("del")}
                                     + secondAddress);
    }

    // A disconnect by the user while a reconnect runs ends it, and nothing reconnects later.
    void userDisconnectDuringAReconnectWins()
    {
        ClientRig rig(m_helper->socketPath(), labPeer(*m_lab), labPublicIpEchoUrl(), reconnectTimings(),
                      labPeer(*m_lab, NetworkLab::kSecondPeer));
        connectToTheFirstMachineAndWatch(rig);
        if (QTest::currentTestFailed()) {
            return;
        }
        vpn::VpnController &vpn = rig.vpn();

        m_lab->setPeerAnswering(NetworkLab::kFirstPeer, false);
        const auto reviveFirstPeer = qScopeGuard([this] { m_lab->setPeerAnswering(NetworkLab::kFirstPeer, true); });
        QTRY_VERIFY_WITH_TIMEOUT(vpn.state()->isReconnecting, kReconnectNoticedMs);
        QVERIFY_THROWS_NO_EXCEPTION(testsupport::await(vpn.disconnect()));
        QCOMPARE(vpn.state()->status, VpnStatus::disconnected);

        QTest::qWait(5000); // longer than a reconnect through the second machine takes
        QVERIFY2(vpn.state()->status == VpnStatus::disconnected && !vpn.state()->isReconnecting,
                 qPrintable(vpn.state()->toString()));
        QCOMPARE(stage(), QStringLiteral("disconnected"));
        QVERIFY(!vpn.state()->isBlocking);
        QVERIFY(!ruleset().contains("zembrel"));
    }

    // Takes the first peer down for good.
    void killSwitchBlocksUntilDisconnect()
    {
        QVERIFY(underlayReachable());
        QVERIFY_THROWS_NO_EXCEPTION(m_client->setKillSwitch(true));
        vpn::VpnController &vpn = m_client->vpn();
        QVERIFY_THROWS_NO_EXCEPTION(testsupport::await(vpn.connect(
            vpn::VpnProtocol::wireguard, QLatin1String(ClientRig::kMachineDomain), ClientRig::kMachineId, false)));
        QCOMPARE(vpn.state()->status, VpnStatus::connected);
        QCOMPARE(publicIp(), QString::fromLatin1(NetworkLab::kClientTunnelAddress));
        QVERIFY2(!underlayReachable(), "the kill switch let traffic past the tunnel");

        QVERIFY_THROWS_NO_EXCEPTION(m_lab->stopPeer());
        QCOMPARE(publicIp(), QString());
        QVERIFY2(!underlayReachable(), "a dropped tunnel lifted the block");

        QVERIFY_THROWS_NO_EXCEPTION(testsupport::await(vpn.disconnect()));
        QCOMPARE(vpn.state()->status, VpnStatus::disconnected);
        QVERIFY(underlayReachable());
        QVERIFY(!ruleset().contains("zembrel"));
    }

    // After the peer went down: every attempt fails, and the block holds between the attempts,
    // after the last one and across a restart of the helper, until the user disconnects.
    void killSwitchHoldsWhileConnectsFailAndAcrossRestarts()
    {
        QVERIFY(underlayReachable());
        QVERIFY_THROWS_NO_EXCEPTION(m_client->setKillSwitch(true));
        vpn::VpnController &vpn = m_client->vpn();
        QCoro::Task<> connecting = vpn.connect(vpn::VpnProtocol::wireguard, QLatin1String(ClientRig::kMachineDomain),
                                               ClientRig::kMachineId, true);
        // From the first start of the tunnel, which brings the block, to the end.
        QTRY_VERIFY_WITH_TIMEOUT(ruleset().contains("zembrel_killswitch"), kConnectLimitMs);
        UnderlayProbe probe;
        QVERIFY_THROWS_NO_EXCEPTION(testsupport::await(std::move(connecting), 30s));
        QCOMPARE(vpn.state()->status, VpnStatus::disconnected);
        QVERIFY(vpn.state()->errorMessage);
        QVERIFY(vpn.state()->isBlocking);
        QCOMPARE(stage(), QStringLiteral("disconnected"));
        QTest::qWait(500); // the block after the final failure
        QVERIFY2(probe.finish() > 0, "the probe never ran");
        QCOMPARE(probe.answered(), 0);

        const QByteArray firewall = ruleset();
        const qsizetype forward = firewall.indexOf("chain forward {");
        QVERIFY2(forward >= 0, firewall.constData());
        const QByteArray forwardChain = firewall.mid(forward, firewall.indexOf('}', forward) - forward);
        QVERIFY2(forwardChain.contains("hook forward") && forwardChain.contains("policy drop;"), firewall.constData());
        // The local network's own needs pass: DHCP and IPv6 neighbour discovery.
        QVERIFY2(firewall.contains("udp sport 68 udp dport 67 accept"), firewall.constData());
        QVERIFY2(firewall.contains("nd-neighbor-solicit") && firewall.contains("nd-neighbor-advert"),
                 firewall.constData());

        // A restarted helper (SIGTERM, as systemd restarts it) keeps the block, and so does one
        // that finds the firewall emptied (a reboot): it puts the recorded block back.
        m_helper->stop();
        QVERIFY(ruleset().contains("zembrel_killswitch"));
        QVERIFY(!underlayReachable());
        NetworkLab::runIn(m_lab->clientNamespace(),
                          {QStringLiteral("nft"), QStringLiteral("delete"), QStringLiteral("table"),
                           QStringLiteral("inet"), QStringLiteral("zembrel_killswitch")});
        QVERIFY_THROWS_NO_EXCEPTION(m_helper->start());
        QVERIFY(ruleset().contains("zembrel_killswitch"));
        QVERIFY2(!underlayReachable(), "a restarted helper lifted the block");

        QVERIFY_THROWS_NO_EXCEPTION(testsupport::await(vpn.disconnect()));
        QVERIFY2(vpn.state()->status == VpnStatus::disconnected, qPrintable(vpn.state()->toString()));
        QVERIFY(!vpn.state()->isBlocking);
        QVERIFY(underlayReachable());
        QVERIFY(!ruleset().contains("zembrel"));
    }

    // Last: it takes the second peer down for good. What the tunnel carried grows with a probe
    // the far side answers; once the peer is gone a probe still goes out, but nothing comes back.
    void trafficShowsWhetherTheFarSideAnswers()
    {
        const auto counter = [this](const char *name) {
            return traffic().toMap().value(QLatin1String(name)).toLongLong();
        };
        QCOMPARE(traffic(), QVariant()); // no tunnel, no traffic
        QVERIFY(!failureOf(QStringLiteral("probe")).isEmpty());
        QVERIFY_THROWS_NO_EXCEPTION(startTunnel(realPeerConfig(*m_lab, {}, NetworkLab::kSecondPeer), false));
        QTRY_COMPARE_WITH_TIMEOUT(stage(), QStringLiteral("connected"), kConnectLimitMs);
        QVERIFY(counter("latestHandshake") > 0);
        const qint64 received = counter("rxBytes");
        const qint64 sent = counter("txBytes");
        QCOMPARE(failureOf(QStringLiteral("probe")), QString());
        QTRY_VERIFY_WITH_TIMEOUT(counter("rxBytes") > received && counter("txBytes") > sent, kCountersMs);

        QVERIFY_THROWS_NO_EXCEPTION(m_lab->stopPeer(NetworkLab::kSecondPeer));
        QTest::qWait(kCountersReadMs); // what was read before the peer went may not be the last word
        const qint64 receivedAfter = counter("rxBytes");
        const qint64 sentAfter = counter("txBytes");
        QCOMPARE(failureOf(QStringLiteral("probe")), QString());
        QTRY_VERIFY_WITH_TIMEOUT(counter("txBytes") > sentAfter, kCountersMs);
        QCOMPARE(counter("rxBytes"), receivedAfter);
    }
};

QTEST_GUILESS_MAIN(TunnelSystemTest)
#include "tst_tunnel_system.moc"
