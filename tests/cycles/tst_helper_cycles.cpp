// Connect/disconnect cycles of the client through the real tunnel helper, in namespaces of the
// test's own (see tests/tunneld/network_lab.h), some cut short at a seeded moment of the
// connect, with the kill switch on: afterwards the helper and the client hold the descriptors
// they held before, and the client namespace has no interface, routing rule, route or nft
// table more than before and no wireguard-go of the tunnel's. CI runs a few;
// ZEMBREL_SOAK_COUNT and ZEMBREL_SOAK_SEED set a longer or another run (scripts/soak-cycles.sh).
#include "connect_cycles.h"
#include "process_resources.h"

#include "client_rig.h"
#include "lab_peer.h"
#include "network_lab.h"
#include "tunnel_helper_process.h"

#include "app/core/log_sink.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <memory>
#include <tuple>

using namespace std::chrono_literals;
using tunneltest::ClientRig;
using tunneltest::NetworkLab;

namespace {

constexpr int kCiCycles = 4;
constexpr auto kCycleLimit = 20s;
// A real connect (configuration, interface, keys, routes, firewall, handshake) takes about
// this long here (0.35 to 1 s on a loaded machine).
constexpr auto kRealConnectLength = 800ms;
constexpr int kSettleMs = 5000;
constexpr auto kAllowedGroup = "nogroup";
constexpr auto kUserspaceSockets = "/var/run/wireguard";

// The lab's waits, with more room for a handshake during hundreds of cycles on a loaded machine;
// the public-IP lookup after a disconnect finds no way to the echo behind the peer and gives
// up at once.
vpn::VpnTimings realCycleTimings()
{
    vpn::VpnTimings timings = ClientRig::labTimings();
    timings.connectTimeoutFailover = 15s;
    timings.connectTimeoutSingle = 15s;
    timings.tunnelStartLimit = 8s;
    timings.tunnelUpWait = 8s;
    timings.failoverBudget = vpn::VpnTimings{}.failoverBudget;
    return timings;
}

// The lines of `after` that `before` did not have.
QStringList linesAdded(const QByteArray &before, const QByteArray &after)
{
    QList<QByteArray> remaining = before.split('\n');
    QStringList added;
    for (const QByteArray &line : after.split('\n')) {
        if (!line.trimmed().isEmpty() && !remaining.removeOne(line)) {
            added.append(QString::fromLocal8Bit(line));
        }
    }
    return added;
}

// How the client namespace changed, for a failure message.
QString networkChange(const QByteArray &before, const QByteArray &after)
{
    return QStringLiteral("left in the client namespace:\n%1\ngone from it:\n%2")
        .arg(linesAdded(before, after).join(QLatin1Char('\n')), linesAdded(after, before).join(QLatin1Char('\n')));
}

// The wireguard-go processes serving interface `name`, as "PID: command line".
QStringList userspaceProcessesOf(const QString &name)
{
    QStringList found;
    const QDir processes(QStringLiteral("/proc"));
    for (const QString &pid : processes.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(processes.filePath(pid + QStringLiteral("/cmdline")));
        if (!file.open(QIODevice::ReadOnly)) {
            continue; // not a process, or one that just ended
        }
        QByteArray commandLine = file.readAll();
        const QList<QByteArray> arguments = commandLine.split('\0');
        if (arguments.first().endsWith("wireguard-go") && arguments.contains(name.toLocal8Bit())) {
            found.append(pid + QStringLiteral(": ") + QString::fromLocal8Bit(commandLine.replace('\0', ' ')));
        }
    }
    return found;
}

} // namespace

class HelperCyclesTest final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<NetworkLab> m_lab;
    std::unique_ptr<tunneltest::TunnelHelperProcess> m_helper;
    std::unique_ptr<ClientRig> m_client;

    // What the client namespace has that a tunnel may leave: links, policy rules, routes of
    // every table (not the IPv6 link-local and multicast ones, which address autoconfiguration
    // moves on its own schedule) and nft tables.
    QByteArray clientNetwork() const
    {
        QByteArray state;
        for (const QString &command :
             {QStringLiteral("ip -o link"), QStringLiteral("ip -4 rule"), QStringLiteral("ip -6 rule"),
              QStringLiteral("ip -4 route show table all"), QStringLiteral("ip -6 route show table all"),
              QStringLiteral("nft list tables")}) {
            for (const QByteArray &line :
                 NetworkLab::runIn(m_lab->clientNamespace(), command.split(QLatin1Char(' '))).split('\n')) {
                if (!line.contains("fe80") && !line.contains("ff00")) {
                    state += command.toLatin1() + ": " + line + '\n';
                }
            }
        }
        return state;
    }

private slots:
    void initTestCase()
    {
        setLogSink(discardingLogSink());
        if (QStandardPaths::findExecutable(QStringLiteral("wireguard-go")).isEmpty()) {
            QSKIP("no wireguard-go on this machine: the lab's peers cannot run");
        }
        QString whyNot;
        QVERIFY_THROWS_NO_EXCEPTION(m_lab = NetworkLab::entered(&whyNot));
        if (!m_lab) {
            QSKIP(qPrintable(QStringLiteral("real tunnels cannot run here: %1").arg(whyNot)));
        }
        m_helper = std::make_unique<tunneltest::TunnelHelperProcess>(
            m_lab->clientNamespace(), m_lab->folder(), m_lab->clientInterface(), QLatin1String(kAllowedGroup));
        QVERIFY_THROWS_NO_EXCEPTION(m_helper->start());
        QVERIFY_THROWS_NO_EXCEPTION(m_client = std::make_unique<ClientRig>(m_helper->socketPath(), labPeer(*m_lab),
                                                                           tunneltest::labPublicIpEchoUrl(),
                                                                           realCycleTimings()));
        cycletest::endIdlePooledThreads();
        QVERIFY_THROWS_NO_EXCEPTION(m_client->start());
        // The kill switch's table comes with every connect and goes with the user's disconnect.
        QVERIFY_THROWS_NO_EXCEPTION(m_client->setKillSwitch(true));
    }

    void cleanupTestCase()
    {
        m_client.reset();
        m_helper.reset();
        m_lab.reset();
    }

    void cyclesLeaveNothingBehind()
    {
        cycletest::SoakSettings soak;
        QVERIFY_THROWS_NO_EXCEPTION(soak = cycletest::soakSettings(kCiCycles));
        qInfo("%d cycles, seed %u", soak.count, soak.seed);
        const QStringList helperBefore = cycletest::openDescriptorsAtRest(m_helper->pid(), kSettleMs);
        const QStringList clientBefore = cycletest::openDescriptorsAtRest(0, kSettleMs);
        const QByteArray networkBefore = clientNetwork();
        const cycletest::CycleTarget target{.domain = QLatin1String(ClientRig::kMachineDomain),
                                            .vpsId = ClientRig::kMachineId};

        cycletest::CycleMoments moments(soak.seed, kRealConnectLength);
        for (int cycle = 1; cycle <= soak.count; ++cycle) {
            const cycletest::DisconnectMoment moment = moments.next();
            try {
                cycletest::runCycle(m_client->vpn(), target, moment, kCycleLimit);
            } catch (const std::exception &error) {
                QFAIL(qPrintable(QStringLiteral("cycle %1 of %2 (seed %3, disconnect %4): %5")
                                     .arg(cycle)
                                     .arg(soak.count)
                                     .arg(soak.seed)
                                     .arg(cycletest::describe(moment), QString::fromUtf8(error.what()))));
            }
        }

        // A start the disconnect overtook is undone behind it.
        QTRY_VERIFY2_WITH_TIMEOUT(clientNetwork() == networkBefore,
                                  qPrintable(networkChange(networkBefore, clientNetwork())), kSettleMs);
        const QString tunnelInterface = m_lab->clientInterface();
        QVERIFY2(userspaceProcessesOf(tunnelInterface).isEmpty(),
                 qPrintable(userspaceProcessesOf(tunnelInterface).join(QLatin1Char('\n'))));
        QVERIFY(!QFile::exists(
            QDir(QLatin1String(kUserspaceSockets)).filePath(tunnelInterface + QStringLiteral(".sock"))));
        QCOMPARE(m_client->vpn().state()->status, vpn::VpnStatus::disconnected);

        for (const auto &[who, pid, before] : {std::tuple(QStringLiteral("helper"), m_helper->pid(), helperBefore),
                                               std::tuple(QStringLiteral("client"), qint64(0), clientBefore)}) {
            const QStringList after = cycletest::openDescriptorsOnceBackAt(pid, before.size(), kSettleMs);
            QVERIFY2(after.size() == before.size(),
                     qPrintable(QStringLiteral("the %1 held %2 descriptors before the cycles, %3 after; %4")
                                    .arg(who)
                                    .arg(before.size())
                                    .arg(after.size())
                                    .arg(cycletest::descriptorChange(before, after))));
        }
    }
};

QTEST_GUILESS_MAIN(HelperCyclesTest)
#include "tst_helper_cycles.moc"
