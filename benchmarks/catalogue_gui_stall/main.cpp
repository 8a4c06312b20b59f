// The longest time the GUI thread's event loop cannot run while a list answer of about 10 MB is
// parsed: parsing in place, as the window did before, against the background parse the
// repository uses now. Both are measured the same way, as the longest gap between ticks of a
// zero-interval timer; median of a few rounds.
#include "synthetic_catalogue.h"

#include "app/backend/http_messages.h"
#include "app/servers/background_parse.h"
#include "app/servers/catalogue_parser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kLocations = 8000;
constexpr int kNodes = 3;
constexpr int kMachines = 3;
constexpr int kRounds = 7;

enum class Where { inPlace, inBackground };

QCoro::Task<> parseOnce(backend::HttpResponse response, Where where, QEventLoop *done)
{
    if (where == Where::inPlace) {
        static_cast<void>(servers::parseServerListBody(response.body));
    } else {
        QCoro::Task<servers::ParsedServerList> parsing = servers::parseServerListInBackground(std::move(response));
        static_cast<void>(co_await std::move(parsing));
    }
    done->quit();
}

double longestStallMilliseconds(const backend::HttpResponse &response, Where where)
{
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&clock, &lastTick, &longest] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - lastTick);
        lastTick = now;
    });
    ticker.start();
    QEventLoop loop;
    // Started from the loop, so the ticker measures the start as well.
    QTimer::singleShot(0, &loop, [&response, where, &loop] { parseOnce(response, where, &loop); });
    loop.exec();
    const qint64 now = clock.nsecsElapsed();
    return static_cast<double>(std::max(longest, now - lastTick)) / 1e6;
}

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const backend::HttpResponse response{
        .statusCode = 200,
        .reasonPhrase = "OK",
        .headers = {{QStringLiteral("content-type"), QStringLiteral("application/json")}},
        .body = bench::syntheticCatalogue(kLocations, kNodes, kMachines),
    };
    std::vector<double> inPlace;
    std::vector<double> inBackground;
    for (int round = 0; round < kRounds; ++round) {
        inPlace.push_back(longestStallMilliseconds(response, Where::inPlace));
        inBackground.push_back(longestStallMilliseconds(response, Where::inBackground));
    }
    std::printf("list answer: %d locations x %d nodes x %d machines, %.1f MB\n", kLocations, kNodes, kMachines,
                static_cast<double>(response.body.size()) / 1e6);
    std::printf("longest GUI-thread stall, median of %d rounds\n", kRounds);
    std::printf("  parse in place:      %8.2f ms\n", median(inPlace));
    std::printf("  parse in background: %8.2f ms\n", median(inBackground));
    return 0;
}
