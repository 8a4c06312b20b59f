/*
 * Brings a WireGuard tunnel up step by step with wireguard-go, wg and ip and times it until the
 * first handshake, with two small helpers for the figures. The steps depend on each other: the
 * interface must exist before it is configured, and be up before the keepalive sets off the
 * handshake.
 */
#include "lab_timing.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <stdexcept>

using tunneltest::NetworkLab;

namespace benchlab {

namespace {

constexpr int kHandshakePollMs = 5;
constexpr qint64 kLimitMs = 10000;

} // namespace

// Needs at least one value. An even count gives the upper of the two middle values: 4, 1, 3, 2
// sorts to 1, 2, 3, 4 and index 2 gives 3.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Nanoseconds keep the fraction: 1,500,000 ns gives 1.5 ms.
double millisecondsOf(const QElapsedTimer &timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

double bareHandshakeMs(const NetworkLab &lab, const QString &config, const char *clientAddress, int peer)
{
    // The process id keeps two runs at once from claiming the same interface name.
    const QString name = QStringLiteral("ztb%1").arg(QCoreApplication::applicationPid());
    const QString file = lab.folder() + QStringLiteral("/bare.conf");
    QString setconf;
    for (const QString &line : config.split(QLatin1Char('\n'))) {
        // Address and DNS are wg-quick keys that wg setconf rejects; the keepalive is held back
        // for later. A header such as [Peer] has no "=", so it is compared whole and kept.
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
    NetworkLab::run(QStringLiteral("ip"),
                    {QStringLiteral("address"), QStringLiteral("add"),
                     QLatin1String(clientAddress) + QStringLiteral("/32"), QStringLiteral("dev"), name});
    NetworkLab::run(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("set"), name, QStringLiteral("up")});
    // Turning the keepalive on while the interface is up sends a packet at once, which starts the
    // handshake without other traffic.
    NetworkLab::run(QStringLiteral("wg"), {QStringLiteral("set"), name, QStringLiteral("peer"), lab.peerPublicKey(peer),
                                           QStringLiteral("persistent-keepalive"), QStringLiteral("25")});
    // wg prints the peer's key, a tab and a timestamp, which stays 0 until the first handshake.
    while (NetworkLab::run(QStringLiteral("wg"), {QStringLiteral("show"), name, QStringLiteral("latest-handshakes")})
               .trimmed()
               .endsWith("\t0")) {
        if (timer.elapsed() > kLimitMs) {
            throw std::runtime_error("the bare tunnel never shook hands");
        }
        QThread::msleep(kHandshakePollMs);
    }
    const double elapsed = millisecondsOf(timer);
    // Taken down after the time is read, so it is not measured; wireguard-go exits once its
    // interface is gone.
    NetworkLab::run(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("del"), name});
    userspace.waitForFinished();
    return elapsed;
}

} // namespace benchlab
