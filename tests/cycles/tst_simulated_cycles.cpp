// Connect/disconnect cycles of the client on the simulated tunnel against the local backend,
// some cut short at a seeded moment of the connect: afterwards the process holds exactly the
// descriptors it held before, the tunnel is down and the record says disconnected. CI runs a
// few; ZEMBREL_SOAK_COUNT and ZEMBREL_SOAK_SEED set a longer or another run
// (scripts/soak-cycles.sh).
#include "connect_cycles.h"
#include "process_resources.h"
#include "simulated_client.h"

#include "app/core/log_sink.h"

#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using cycletest::SimulatedClient;

namespace {

constexpr int kCiCycles = 30;
constexpr auto kCycleLimit = 10s;
// Replies, timers and deferred deletions of the last cycle finish within this.
constexpr int kSettleMs = 3000;

} // namespace

class SimulatedCyclesTest final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<SimulatedClient> m_client;

private slots:
    void initTestCase()
    {
        setLogSink(discardingLogSink());
        QVERIFY_THROWS_NO_EXCEPTION(m_client = std::make_unique<SimulatedClient>());
        QVERIFY_THROWS_NO_EXCEPTION(m_client->start());
    }

    void cleanupTestCase() { m_client.reset(); }

    void cyclesLeaveNoDescriptorOpen()
    {
        cycletest::SoakSettings soak;
        QVERIFY_THROWS_NO_EXCEPTION(soak = cycletest::soakSettings(kCiCycles));
        qInfo("%d cycles, seed %u", soak.count, soak.seed);
        vpn::VpnController &vpn = m_client->vpn();
        // What the first connect opens for the life of the process (the network manager's
        // thread, its connection cache) is not a cycle's.
        QVERIFY_THROWS_NO_EXCEPTION(cycletest::runCycle(vpn, SimulatedClient::target(), std::nullopt, kCycleLimit));
        const QStringList before = cycletest::openDescriptorsAtRest(0, kSettleMs);

        cycletest::CycleMoments moments(soak.seed, SimulatedClient::connectLength());
        for (int cycle = 1; cycle <= soak.count; ++cycle) {
            const cycletest::DisconnectMoment moment = moments.next();
            try {
                cycletest::runCycle(vpn, SimulatedClient::target(), moment, kCycleLimit);
            } catch (const std::exception &error) {
                QFAIL(qPrintable(QStringLiteral("cycle %1 of %2 (seed %3, disconnect %4): %5")
                                     .arg(cycle)
                                     .arg(soak.count)
                                     .arg(soak.seed)
                                     .arg(cycletest::describe(moment), QString::fromUtf8(error.what()))));
            }
        }

        // A start the disconnect overtook is undone behind it; the tunnel ends down.
        QTRY_COMPARE_WITH_TIMEOUT(m_client->tunnelStage(), QStringLiteral("disconnected"), kSettleMs);
        QCOMPARE(vpn.state()->status, vpn::VpnStatus::disconnected);
        const QStringList after = cycletest::openDescriptorsOnceBackAt(0, before.size(), kSettleMs);
        QVERIFY2(after.size() == before.size(),
                 qPrintable(QStringLiteral("%1 descriptors open before the cycles, %2 after; %3")
                                .arg(before.size())
                                .arg(after.size())
                                .arg(cycletest::descriptorChange(before, after))));
    }
};

QTEST_GUILESS_MAIN(SimulatedCyclesTest)
#include "tst_simulated_cycles.moc"
