// Runs startup_probe repeatedly in fresh processes and prints the median time from starting
// the process to its first drawn frame, for the runner and for a minimal Qt Quick window.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// The clock stops when the probe reports its first frame, not when it has shut down: tearing the
// client down is no part of starting it.
double timeToFirstFrame(const QString &probe, const QString &mode)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(probe, {mode});
    QByteArray output;
    double elapsed = -1;
    while (elapsed < 0 && process.waitForReadyRead(30000)) {
        output += process.readAllStandardOutput();
        if (output.contains("first-frame")) {
            elapsed = double(timer.nsecsElapsed()) / 1e6;
        }
    }
    if (elapsed < 0 || !process.waitForFinished(30000) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s run failed: %s\n", qPrintable(mode), process.readAllStandardError().constData());
        return -1;
    }
    return elapsed;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    const QString probe = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("startup_probe"));

    std::vector<double> runner;
    std::vector<double> minimal;
    for (int i = 0; i < runs; ++i) {
        const double r = timeToFirstFrame(probe, QStringLiteral("runner"));
        const double m = timeToFirstFrame(probe, QStringLiteral("minimal"));
        if (r < 0 || m < 0) {
            return 1;
        }
        runner.push_back(r);
        minimal.push_back(m);
    }
    const double runnerMedian = medianOf(runner);
    const double minimalMedian = medianOf(minimal);
    std::printf("runs: %d (QPA platform: %s)\n", runs,
                qgetenv("QT_QPA_PLATFORM").isEmpty() ? "default" : qgetenv("QT_QPA_PLATFORM").constData());
    std::printf("runner to first frame:         median %.1f ms\n", runnerMedian);
    std::printf("minimal Qt Quick first frame:  median %.1f ms\n", minimalMedian);
    std::printf("ratio runner / minimal:        %.2f\n", runnerMedian / minimalMedian);
    return 0;
}
