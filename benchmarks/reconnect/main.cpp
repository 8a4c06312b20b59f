// reconnect_bench [runs]: how long a connection takes to heal when its server dies, with the
// real tunnel through zembrel-tunneld, inside network namespaces of its own (root needed).
// The first server dies while the connection is settled (its public IP shown), at a moment
// drawn from a fixed seed within one probe interval, as a real server dies at any moment of
// the probe cycle.
//
//   noticed       from the first peer going silent to the client saying reconnecting
//   healed        from then to traffic flowing again: the public-IP echo, reached through the
//                 tunnel, answers the client's address in the second peer's tunnel
//   parts         the detection limit, plus one configuration round trip and one bare
//                 bring-up of the second peer's tunnel until its first handshake
// The client runs with the product's own timings. Prints the medians; the ratio healed / parts
// comes last.
#include "client_rig.h"
#include "lab_peer.h"
#include "lab_timing.h"
#include "network_lab.h"
#include "tunnel_helper_process.h"

#include "app/core/log_sink.h"
#include "app/vpn/vpn_state.h"

#include "support/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using tunneltest::ClientRig;
using tunneltest::NetworkLab;

namespace {

constexpr int kDefaultRuns = 5;
constexpr qint64 kHealLimitMs = 60000;
constexpr int kWaitStepMs = 20;
constexpr int kEchoLimitMs = 500;
constexpr unsigned kDeathMomentSeed = 2026;

// Runs the event loop until `done` holds; false when `limitMs` passed first.
template<typename Condition>
bool waitUntil(Condition done, qint64 limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, kWaitStepMs);
        QThread::msleep(1);
    }
    return true;
}

// What the public-IP echo answers through the tunnel; "" when it cannot be reached. Every ask
// has a network access manager of its own: one shared across the outage would queue the ask
// behind its connections still trying to reach the dead server.
QString publicIp()
{
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(tunneltest::labPublicIpEchoUrl());
    request.setTransferTimeout(kEchoLimitMs);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    waitUntil([&reply] { return reply->isFinished(); }, kEchoLimitMs * 2);
    return reply->isFinished() && reply->error() == QNetworkReply::NoError
               ? QString::fromLatin1(reply->readAll()).trimmed()
               : QString();
}

int benchmark(int runs)
{
    QString whyNot;
    const std::unique_ptr<NetworkLab> entered = NetworkLab::entered(&whyNot);
    if (!entered) {
        std::fprintf(stderr, "reconnect_bench: cannot run here: %s\n", qPrintable(whyNot));
        return 1;
    }
    NetworkLab &lab = *entered;
    tunneltest::TunnelHelperProcess helper(lab.clientNamespace(), lab.folder(), lab.clientInterface(),
                                           QStringLiteral("root"));
    helper.start();

    vpn::VpnTimings timings{};
    // Every run's death is a first one: the runs follow each other too closely for the product's
    // rule that passes over a machine dying again soon after a reconnect.
    timings.relapseWindow = std::chrono::milliseconds(0);
    ClientRig client(helper.socketPath(), tunneltest::labPeer(lab), tunneltest::labPublicIpEchoUrl(), timings,
                     tunneltest::labPeer(lab, NetworkLab::kSecondPeer));
    client.start();
    vpn::VpnController &vpn = client.vpn();
    testsupport::await(vpn.startStatusPolling());
    const QString secondConfig =
        QString::fromStdString(devbackend::realPeerConfigText(tunneltest::labPeer(lab, NetworkLab::kSecondPeer)));

    std::mt19937 deathMoments(kDeathMomentSeed);
    std::uniform_int_distribution<qint64> deathDelayMs(0, timings.probeInterval.count());
    std::vector<double> noticed;
    std::vector<double> healed;
    std::vector<double> roundTrips;
    std::vector<double> handshakes;
    for (int run = 0; run < runs; ++run) {
        testsupport::await(vpn.connect(vpn::VpnProtocol::wireguard, QLatin1String(ClientRig::kMachineDomain),
                                       ClientRig::kMachineId, true),
                           std::chrono::milliseconds(kHealLimitMs));
        if (!vpn.state() || vpn.state()->status != vpn::VpnStatus::connected) {
            throw std::runtime_error("the first machine did not connect");
        }

        const QString firstAddress = QLatin1String(NetworkLab::kClientTunnelAddress);
        if (!waitUntil([&vpn, &firstAddress] { return vpn.state()->currentIp == firstAddress; }, kHealLimitMs)) {
            throw std::runtime_error("the first connection never showed its public IP");
        }
        const qint64 settleMs = deathDelayMs(deathMoments);
        waitUntil([] { return false; }, settleMs);

        QElapsedTimer timer;
        timer.start();
        lab.setPeerAnswering(NetworkLab::kFirstPeer, false);
        if (!waitUntil([&vpn] { return vpn.state()->isReconnecting; }, kHealLimitMs)) {
            throw std::runtime_error("the dead tunnel was never noticed");
        }
        noticed.push_back(benchlab::millisecondsOf(timer));
        const QString secondAddress = QLatin1String(NetworkLab::kSecondClientTunnelAddress);
        if (!waitUntil([&] { return publicIp() == secondAddress; }, kHealLimitMs)) {
            throw std::runtime_error("traffic never flowed through the second machine: "
                                     + vpn.state()->toString().toStdString());
        }
        healed.push_back(benchlab::millisecondsOf(timer));

        testsupport::await(vpn.disconnect(), std::chrono::milliseconds(kHealLimitMs));
        lab.setPeerAnswering(NetworkLab::kFirstPeer, true);

        timer.restart();
        (void)testsupport::await(client.requestConfig());
        roundTrips.push_back(benchlab::millisecondsOf(timer));
        handshakes.push_back(benchlab::bareHandshakeMs(lab, secondConfig, NetworkLab::kSecondClientTunnelAddress,
                                                       NetworkLab::kSecondPeer));
    }
    const double limit = static_cast<double>(timings.deadTunnelLimit.count());
    const double parts = limit + benchlab::median(roundTrips) + benchlab::median(handshakes);
    std::printf("runs: %d\n", runs);
    std::printf("death noticed (median):                  %9.1f ms (limit %.0f ms)\n", benchlab::median(noticed),
                limit);
    std::printf("death noticed (slowest):                 %9.1f ms\n", *std::max_element(noticed.begin(), noticed.end()));
    std::printf("death to traffic again (slowest):        %9.1f ms\n", *std::max_element(healed.begin(), healed.end()));
    std::printf("death to traffic again (median):         %9.1f ms\n", benchlab::median(healed));
    std::printf("config round trip (median):              %9.1f ms\n", benchlab::median(roundTrips));
    std::printf("bare bring-up + first handshake (median):%9.1f ms\n", benchlab::median(handshakes));
    std::printf("ratio healed / (limit + round trip + handshake): %.2f\n", benchlab::median(healed) / parts);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    setLogSink(qEnvironmentVariableIsSet("ZEMBREL_BENCH_LOG") ? stderrLogSink() : discardingLogSink());
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRuns;
    try {
        return benchmark(runs);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "reconnect_bench: %s\n", error.what());
        return 1;
    }
}
