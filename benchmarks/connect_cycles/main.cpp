// connect_cycles_bench [cycles]: connect/disconnect cycles of the client on the simulated
// tunnel against the local backend on loopback (500 unless the argument or ZEMBREL_SOAK_COUNT
// says otherwise), two in three cut short at a moment drawn from ZEMBREL_SOAK_SEED (or a fixed
// seed). Prints the process's descriptors before and after and its resident memory after
// cycle 50 and at the end; the ratio of the two should stay below 1.05, since a cycle leaves
// nothing behind once the first ones have filled the caches. Measure the optimised build (the
// dev preset): the sanitizers hold freed memory back (with
// ASAN_OPTIONS=quarantine_size_mb=0:thread_local_quarantine_size_kb=0 a sanitizer build gives a
// rough figure).

#include "connect_cycles.h"
#include "process_resources.h"
#include "simulated_client.h"

#include "app/core/log_sink.h"

#include <QCoreApplication>
#include <QTest>

#include <cstdio>
#include <exception>

using namespace std::chrono_literals;
using cycletest::SimulatedClient;

namespace {

constexpr int kDefaultCycles = 500;
// Memory is compared with what it was after this many cycles.
constexpr int kFillingCycles = 50;
constexpr auto kCycleLimit = 10s;
// Lets the last replies, timers and deferred deletions finish before a measurement.
constexpr int kSettleMs = 200;

qint64 descriptorCount()
{
    QTest::qWait(kSettleMs);
    return cycletest::openDescriptors().size();
}

qint64 residentAfterSettling()
{
    QTest::qWait(kSettleMs);
    return cycletest::residentKibibytes();
}

int run(int argc, char *argv[])
{
    cycletest::SoakSettings soak = cycletest::soakSettings(kDefaultCycles);
    if (argc > 1) {
        soak.count = QByteArray(argv[1]).toInt();
    }
    if (soak.count <= kFillingCycles) {
        std::fprintf(stderr, "connect_cycles_bench: the cycle count must be a number above %d\n", kFillingCycles);
        return 2;
    }

    SimulatedClient client;
    client.start();
    vpn::VpnController &vpn = client.vpn();
    const qint64 descriptorsBefore = descriptorCount();
    cycletest::CycleMoments moments(soak.seed, SimulatedClient::connectLength());
    qint64 residentFilled = 0;
    int cutShort = 0;
    for (int cycle = 1; cycle <= soak.count; ++cycle) {
        const cycletest::DisconnectMoment moment = moments.next();
        cutShort += moment ? 1 : 0;
        try {
            cycletest::runCycle(vpn, SimulatedClient::target(), moment, kCycleLimit);
        } catch (const std::exception &error) {
            std::fprintf(stderr, "connect_cycles_bench: cycle %d (disconnect %s) failed: %s\n", cycle,
                         qPrintable(cycletest::describe(moment)), error.what());
            return 1;
        }
        client.clearBackendLog();
        if (cycle == kFillingCycles) {
            residentFilled = residentAfterSettling();
        }
    }
    const qint64 residentEnd = residentAfterSettling();
    const qint64 descriptorsAfter = descriptorCount();

    std::printf("cycles: %d (%d cut short during the connect), seed %u\n", soak.count, cutShort, soak.seed);
    std::printf("descriptors before / after:        %6lld / %lld\n", static_cast<long long>(descriptorsBefore),
                static_cast<long long>(descriptorsAfter));
    std::printf("resident after cycle %d:           %8lld KiB\n", kFillingCycles,
                static_cast<long long>(residentFilled));
    std::printf("resident at the end:               %8lld KiB\n", static_cast<long long>(residentEnd));
    std::printf("ratio end / after %d (goal < 1.05): %8.3f\n", kFillingCycles,
                static_cast<double>(residentEnd) / static_cast<double>(residentFilled));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    setLogSink(discardingLogSink());
    try {
        return run(argc, argv);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "connect_cycles_bench: %s\n", error.what());
        return 1;
    }
}
