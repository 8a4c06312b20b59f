// Median time of parsing a 5,000 × 3 × 3 catalogue into records, next to the median time of
// the bare QJsonDocument::fromJson of the same bytes, and their ratio (goal: at most 2).
#include "synthetic_catalogue.h"

#include "app/servers/catalogue_parser.h"

#include <QElapsedTimer>
#include <QJsonDocument>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kLocations = 5000;
constexpr int kNodes = 3;
constexpr int kMachines = 3;
constexpr int kWarmUpRounds = 2;
constexpr int kRounds = 21;

// The clock stops when `work` has produced its result; tearing the result down is not timed,
// for either side.
template<typename Work>
double medianMilliseconds(Work work)
{
    for (int i = 0; i < kWarmUpRounds; ++i) {
        static_cast<void>(work());
    }
    std::vector<double> samples;
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        const auto result = work();
        samples.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace

int main()
{
    const QByteArray bytes = bench::syntheticCatalogue(kLocations, kNodes, kMachines);

    const servers::ParsedServerList parsed = servers::parseServerListBody(bytes);
    if (!parsed.isAccepted()) {
        std::fprintf(stderr, "synthetic catalogue refused: %s\n", qPrintable(parsed.rejection().reason));
        return 1;
    }
    const qsizetype kept = parsed.response().servers.size();

    const double records = medianMilliseconds([&bytes] { return servers::parseServerListBody(bytes); });
    const double bare = medianMilliseconds([&bytes] { return QJsonDocument::fromJson(bytes); });

    std::printf("catalogue: %d locations x %d nodes x %d machines, %lld bytes, %lld locations kept\n", kLocations,
                kNodes, kMachines, static_cast<long long>(bytes.size()), static_cast<long long>(kept));
    std::printf("median of %d rounds\n", kRounds);
    std::printf("  parse into records (fromJson included): %8.2f ms\n", records);
    std::printf("  bare QJsonDocument::fromJson:           %8.2f ms\n", bare);
    std::printf("  ratio:                                  %8.2f (goal <= 2)\n", records / bare);
    return 0;
}
