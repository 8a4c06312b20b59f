// real_connect_bench [runs]: press-to-connected with the real tunnel through zembrel-tunneld,
// next to its unavoidable parts, inside network namespaces of its own (root needed).
//
//   press-to-connected  the connect procedure with the product's own timings (VpnController
//                       over the plug-in's system back-end), against the local backend issuing
//                       the lab peer's configuration, until the state says connected
//   unavoidable parts   one configuration round trip measured on its own, plus a bare bring-up
//                       of the same tunnel with wireguard-go, wg and ip until the first handshake
// Prints each median and their ratio, and the plug-in's own start-to-connected to show the
// helper's share. Everything runs on a plain event loop, as in the client.
#include "client_rig.h"
#include "lab_peer.h"
#include "lab_timing.h"
#include "run_to_end.h"
#include "network_lab.h"
#include "tunnel_helper_process.h"

#include "app/core/log_sink.h"
#include "app/vpn/vpn_state.h"

#include "plugins/wireguard/wireguard_plugin.h"

#include "engine/async.h"
#include "engine/channel.h"
#include "engine/channel_names.h"
#include "engine/plugin_registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace std::chrono_literals;
using benchlab::bareHandshakeMs;
using benchlab::median;
using benchlab::millisecondsOf;
using benchlab::runToEnd;
using tunneltest::ClientRig;
using tunneltest::NetworkLab;

namespace {

constexpr int kDefaultRuns = 7;
constexpr int kWarmUpRuns = 1;
constexpr std::chrono::milliseconds kStageLook{100};
constexpr qint64 kLimitMs = 10000;

// "start" on the plug-in until its stage says connected, looked at whenever the plug-in
// announces a new stage.
double pluginStartToConnectedMs(engine::Channel &channel, const QString &config)
{
    const QVariantMap start{{QStringLiteral("serverAddress"), QLatin1String(ClientRig::kMachineDomain)},
                            {QStringLiteral("wgQuickConfig"), config}};
    QElapsedTimer timer;
    timer.start();
    runToEnd(channel.invoke(QStringLiteral("start"), start));
    while (runToEnd(channel.invoke(QStringLiteral("stage"))).toString() != QLatin1String("connected")) {
        if (timer.elapsed() > kLimitMs) {
            throw std::runtime_error("the tunnel never came up through the plug-in");
        }
        runToEnd(engine::signalOrTimeout(&channel, &engine::Channel::event, kStageLook));
    }
    const double elapsed = millisecondsOf(timer);
    runToEnd(channel.invoke(QStringLiteral("stop")));
    return elapsed;
}

int benchmark(int runs)
{
    QString whyNot;
    const std::unique_ptr<NetworkLab> entered = NetworkLab::entered(&whyNot);
    if (!entered) {
        std::fprintf(stderr, "real_connect_bench: cannot run here: %s\n", qPrintable(whyNot));
        return 1;
    }
    NetworkLab &lab = *entered;
    tunneltest::TunnelHelperProcess helper(lab.clientNamespace(), lab.folder(), lab.clientInterface(),
                                           QStringLiteral("root"));
    helper.start();

    const devbackend::RealPeer peer = tunneltest::labPeer(lab);
    const QString config = QString::fromStdString(devbackend::realPeerConfigText(peer));
    // The product's own timings: this is the figure a user sees.
    ClientRig client(helper.socketPath(), peer, tunneltest::labPublicIpEchoUrl(), vpn::VpnTimings{});
    client.start();
    vpn::VpnController &vpn = client.vpn();

    engine::PluginRegistry registry;
    plugins::WireGuardSettings settings;
    settings.backend = plugins::WireGuardBackend::system;
    settings.helperSocketPath = helper.socketPath();
    auto registrar = registry.registrarFor(QStringLiteral("wireguard"));
    plugins::registerWireGuardPlugin(registrar, settings);
    engine::Channel &channel = *registry.channel(QLatin1String(engine::channels::kWireGuard));

    std::vector<double> pressToConnected;
    std::vector<double> roundTrips;
    std::vector<double> handshakes;
    std::vector<double> pluginStarts;
    for (int run = 0; run < kWarmUpRuns + runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        (void)runToEnd(client.requestConfig());
        const double roundTrip = millisecondsOf(timer);

        timer.restart();
        runToEnd(vpn.connect(vpn::VpnProtocol::wireguard, QLatin1String(ClientRig::kMachineDomain),
                             ClientRig::kMachineId, false),
                 std::chrono::milliseconds(kLimitMs));
        const double connected = millisecondsOf(timer);
        if (!vpn.state() || vpn.state()->status != vpn::VpnStatus::connected) {
            throw std::runtime_error(
                "the connect procedure did not connect: "
                + (vpn.state() ? vpn.state()->toString() : QStringLiteral("no state")).toStdString());
        }
        runToEnd(vpn.disconnect(), std::chrono::milliseconds(kLimitMs));

        const double handshake = bareHandshakeMs(lab, config);
        const double pluginStart = pluginStartToConnectedMs(channel, config);
        if (run >= kWarmUpRuns) {
            roundTrips.push_back(roundTrip);
            pressToConnected.push_back(connected);
            handshakes.push_back(handshake);
            pluginStarts.push_back(pluginStart);
        }
    }
    const double connected = median(pressToConnected);
    const double parts = median(roundTrips) + median(handshakes);
    std::printf("runs: %d (after %d warm-up)\n", runs, kWarmUpRuns);
    std::printf("press-to-connected (median):             %8.1f ms\n", connected);
    std::printf("config round trip (median):              %8.1f ms\n", median(roundTrips));
    std::printf("bare bring-up + first handshake (median):%8.1f ms\n", median(handshakes));
    std::printf("unavoidable parts (sum):                 %8.1f ms\n", parts);
    std::printf("ratio press-to-connected / parts:        %8.2f\n", connected / parts);
    std::printf("plug-in start to connected (median):     %8.1f ms\n", median(pluginStarts));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    setLogSink(discardingLogSink());
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRuns;
    try {
        return benchmark(runs);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "real_connect_bench: %s\n", error.what());
        return 1;
    }
}
