// memory_bench [samples]: the resident memory of the real client, signed in and on Home with the
// local backend's catalogue loaded, next to a minimal Qt Quick Controls window of the same size
// (startup_probe minimal), both as separate processes under the same display (offscreen where
// none is set). Each figure is the median of `samples` readings of VmRSS taken once the window
// has settled. Prints the ratio last (goal: at most 1.5).
#include "cli/client_process.h"
#include "support/backend_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int kDefaultSamples = 9;
constexpr int kSettleMs = 4000;
constexpr int kSampleGapMs = 250;
constexpr int kReadyLimitMs = 60000;

// The process's resident set in MiB, from /proc.
std::optional<double> residentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return std::nullopt;
}

double medianResidentMiB(qint64 pid, int samples)
{
    QThread::msleep(kSettleMs);
    std::vector<double> readings;
    for (int i = 0; i < samples; ++i) {
        const std::optional<double> reading = residentMiB(pid);
        if (!reading) {
            throw std::runtime_error("the process ended before it was measured");
        }
        readings.push_back(*reading);
        QThread::msleep(kSampleGapMs);
    }
    std::sort(readings.begin(), readings.end());
    return readings[readings.size() / 2];
}

// Home is up once the client lists the catalogue's locations; what the client said last when
// it never does.
QString waitUntilHomeShowsLocations(const testsupport::ClientProcess &client)
{
    const QDeadlineTimer deadline(kReadyLimitMs);
    testsupport::ClientProcess::Result result;
    while (!deadline.hasExpired()) {
        result = client.cli({QStringLiteral("locations"), QStringLiteral("--json")});
        const QJsonArray locations =
            QJsonDocument::fromJson(result.out.toUtf8()).object().value(QStringLiteral("locations")).toArray();
        if (result.exitCode == 0 && !locations.isEmpty()) {
            return {};
        }
        QThread::msleep(200);
    }
    return result.out + result.err;
}

double clientResidentMiB(int samples)
{
    testsupport::BackendFixture backend;
    testsupport::ClientProcess client(backend.baseUrl());
    if (!client.signInDemoUser() || !client.start()) {
        throw std::runtime_error("the client did not start signed in: exit " + std::to_string(client.process().exitCode())
                                 + " " + client.process().errorString().toStdString() + " "
                                 + client.process().readAllStandardOutput().right(500).toStdString());
    }
    if (const QString said = waitUntilHomeShowsLocations(client); !said.isEmpty()) {
        throw std::runtime_error("Home never listed the catalogue's locations: " + said.toStdString()
                                 + "\nthe client's exit: " + std::to_string(int(client.process().exitStatus())) + " "
                                 + std::to_string(client.process().exitCode())
                                 + "\nthe client's log:\n" + client.log().toStdString());
    }
    return medianResidentMiB(client.process().processId(), samples);
}

double minimalWindowResidentMiB(int samples)
{
    QProcess window;
    window.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("startup_probe")),
                 {QStringLiteral("minimal"), QStringLiteral("stay")});
    if (!window.waitForReadyRead(30000) || !window.readAllStandardOutput().contains("first-frame")) {
        throw std::runtime_error("the minimal window did not draw: " + window.readAllStandardError().toStdString());
    }
    const double resident = medianResidentMiB(window.processId(), samples);
    window.kill();
    window.waitForFinished();
    return resident;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QCoreApplication application(argc, argv);
    const int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultSamples;
    try {
        const double client = clientResidentMiB(samples);
        const double minimal = minimalWindowResidentMiB(samples);
        std::printf("display: %s; median of %d readings after %d ms\n",
                    qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ? "default" : qgetenv("QT_QPA_PLATFORM").constData(),
                    samples, kSettleMs);
        std::printf("client on Home, signed in:            %7.1f MiB\n", client);
        std::printf("minimal Qt Quick Controls window:      %7.1f MiB\n", minimal);
        std::printf("ratio client / minimal:                %7.2f (goal <= 1.5)\n", client / minimal);
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "memory_bench: %s\n", error.what());
        return 1;
    }
}
