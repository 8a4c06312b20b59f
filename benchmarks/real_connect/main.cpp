// real_connect_bench [runs]: press-to-connected with the real tunnel through zembrel-tunneld,
// next to its unavoidable parts, inside network namespaces of its own (root needed).
//
//   press-to-connected  the configuration request to the local backend, "start" on the
//                       plug-in's system back-end, until the plug-in reports "connected"
//   unavoidable parts   the same configuration round trip alone, plus a bare bring-up of the
//                       same tunnel with wireguard-go, wg and ip until the first handshake
// Prints each median and their ratio. The connect procedure polls the stage every 500 ms on
// top of this, which the figure here leaves out on purpose: it measures the tunnel.
#include "network_lab.h"
#include "tunnel_helper_process.h"

#include "app/vpn/vpn_stage.h"
#include "app/vpn/wireguard_tunnel.h"

#include "devbackend/canned_response.h"
#include "devbackend/real_peer.h"
#include "devbackend/server.h"
#include "plugins/wireguard/wireguard_plugin.h"

#include "engine/channel_names.h"
#include "engine/plugin_registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using tunneltest::NetworkLab;

namespace {

constexpr int kDefaultRuns = 7;
constexpr int kStagePollMs = 5;
constexpr int kLimitMs = 10000;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Runs the event loop until `done` or the limit; false on the limit.
template<typename Done>
bool spinUntil(Done done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > kLimitMs) {
            return false;
        }
        QEventLoop loop;
        QTimer::singleShot(kStagePollMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

template<typename T>
T awaitTask(QCoro::Task<T> task)
{
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> result;
    std::exception_ptr error;
    bool finished = false;
    [](QCoro::Task<T> inner, auto *out, std::exception_ptr *failure, bool *flag) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(inner);
                out->emplace(0);
            } else {
                out->emplace(co_await std::move(inner));
            }
        } catch (...) {
            *failure = std::current_exception();
        }
        *flag = true;
    }(std::move(task), &result, &error, &finished);
    if (!spinUntil([&] { return finished; })) {
        throw std::runtime_error("a step did not finish in time");
    }
    if (error) {
        std::rethrow_exception(error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}

// One configuration request to the local backend; answers the configuration text.
QString requestConfig(QNetworkAccessManager &network, const std::string &baseUrl)
{
    QNetworkRequest request(QUrl(QString::fromStdString(baseUrl) + QStringLiteral("/api/vpn/wireguard/config")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = network.post(request, QByteArrayLiteral("{\"vps_server_id\":1}"));
    if (!spinUntil([reply] { return reply->isFinished(); }) || reply->error() != QNetworkReply::NoError) {
        throw std::runtime_error("the configuration request failed");
    }
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer.value(QStringLiteral("data")).toObject().value(QStringLiteral("config")).toString();
}

// The tunnel brought up by hand, as cheaply as the tools allow, until the first handshake.
double bareHandshakeMs(const NetworkLab &lab, const QString &config)
{
    const QString name = QStringLiteral("ztb%1").arg(QCoreApplication::applicationPid());
    const QString file = lab.folder() + QStringLiteral("/bare.conf");
    QString setconf;
    for (const QString &line : config.split(QLatin1Char('\n'))) {
        const QString key = line.section(QLatin1Char('='), 0, 0).trimmed().toLower();
        if (key != QLatin1String("address") && key != QLatin1String("dns")
            && key != QLatin1String("persistentkeepalive")) {
            setconf += line + QLatin1Char('\n');
        }
    }
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(setconf.toUtf8()) < 0) {
        throw std::runtime_error("cannot write the bare configuration");
    }
    out.close();
    QElapsedTimer timer;
    timer.start();
    QProcess userspace;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WG_PROCESS_FOREGROUND"), QStringLiteral("1"));
    userspace.setProcessEnvironment(environment);
    userspace.start(QStringLiteral("wireguard-go"), {QStringLiteral("-f"), name});
    NetworkLab::waitForUserspaceInterface(name);
    NetworkLab::run(QStringLiteral("wg"), {QStringLiteral("setconf"), name, file});
    NetworkLab::run(QStringLiteral("ip"), {QStringLiteral("address"), QStringLiteral("add"),
                                           QStringLiteral("10.214.0.2/32"), QStringLiteral("dev"), name});
    NetworkLab::run(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("set"), name, QStringLiteral("up")});
    NetworkLab::run(QStringLiteral("wg"), {QStringLiteral("set"), name, QStringLiteral("peer"), lab.peerPublicKey(),
                                           QStringLiteral("persistent-keepalive"), QStringLiteral("25")});
    while (NetworkLab::run(QStringLiteral("wg"), {QStringLiteral("show"), name, QStringLiteral("latest-handshakes")})
               .trimmed()
               .endsWith("\t0")) {
        if (timer.elapsed() > kLimitMs) {
            throw std::runtime_error("the bare tunnel never shook hands");
        }
        QThread::msleep(kStagePollMs);
    }
    const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    NetworkLab::run(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("del"), name});
    userspace.waitForFinished();
    return elapsed;
}

int benchmark(int runs)
{
    NetworkLab lab;
    QString whyNot;
    if (!lab.setUp(&whyNot)) {
        std::fprintf(stderr, "real_connect_bench: cannot run here: %s\n", qPrintable(whyNot));
        return 1;
    }
    lab.enterClient();
    tunneltest::TunnelHelperProcess helper(lab.clientNamespace(), lab.folder(), lab.clientInterface(),
                                           QStringLiteral("root"));
    helper.start();

    devbackend::Server backend;
    backend.start();
    const devbackend::RealPeer peer{
        .clientPrivateKey = lab.clientPrivateKey().toStdString(),
        .clientAddress = "10.214.0.2/32",
        .peerPublicKey = lab.peerPublicKey().toStdString(),
        .endpoint = std::string(NetworkLab::kPeerUnderlay) + ":" + std::to_string(NetworkLab::kPeerPort),
        .dns = {},
    };
    const QJsonObject answer{
        {QStringLiteral("status"), true},
        {QStringLiteral("data"),
         QJsonObject{{QStringLiteral("config"), QString::fromStdString(devbackend::realPeerConfigText(peer))}}}};
    backend.pin(
        "POST", "/api/vpn/wireguard/config",
        devbackend::CannedResponse::json(200, QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString()));

    engine::PluginRegistry registry;
    plugins::WireGuardSettings settings;
    settings.backend = plugins::WireGuardBackend::system;
    settings.helperSocketPath = helper.socketPath();
    auto registrar = registry.registrarFor(QStringLiteral("wireguard"));
    plugins::registerWireGuardPlugin(registrar, settings);
    vpn::WireGuardTunnel tunnel(*registry.channel(QLatin1String(engine::channels::kWireGuard)));
    awaitTask(tunnel.ensureInitialized());
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);

    std::vector<double> pressToConnected;
    std::vector<double> roundTrips;
    std::vector<double> handshakes;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const QString config = requestConfig(network, backend.baseUrl());
        awaitTask(tunnel.start(QString::fromLatin1(NetworkLab::kPeerUnderlay), config));
        bool up = false;
        if (!spinUntil([&] {
                up = awaitTask(tunnel.stage()) == vpn::VpnStage::connected;
                return up;
            })) {
            throw std::runtime_error("the tunnel never came up");
        }
        pressToConnected.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        awaitTask(tunnel.stop());

        timer.restart();
        const QString again = requestConfig(network, backend.baseUrl());
        roundTrips.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        handshakes.push_back(bareHandshakeMs(lab, again));
    }
    const double connected = median(pressToConnected);
    const double parts = median(roundTrips) + median(handshakes);
    std::printf("runs: %d\n", runs);
    std::printf("press-to-connected (median):           %8.1f ms\n", connected);
    std::printf("config round trip (median):            %8.1f ms\n", median(roundTrips));
    std::printf("bare bring-up + first handshake (med): %8.1f ms\n", median(handshakes));
    std::printf("ratio:                                  %8.2f\n", parts > 0 ? connected / parts : 0.0);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRuns;
    try {
        return benchmark(runs);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "real_connect_bench: %s\n", error.what());
        return 1;
    }
}
