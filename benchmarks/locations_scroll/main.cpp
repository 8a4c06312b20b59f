// Scrolls the locations panel through a 5,000-location catalogue in an offscreen window and
// prints the frame times (median, 99th percentile, worst) next to the 16.7 ms budget. A frame
// is timed from moving the list to the rendered frame being swapped, so it includes creating
// or reusing the delegates that come into view.
#include "../catalogue_parse/synthetic_catalogue.h"

#include "app/backend/http_client.h"
#include "app/core/state_graph.h"
#include "app/locations/locations_panel_services.h"
#include "app/servers/home_controller.h"
#include "app/servers/home_repository.h"
#include "app/ui/qml_graph.h"
#include "engine/plugin_registry.h"
#include "qml_page.h"
#include "support/backend_fixture.h"
#include "support/test_settings.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kLocations = 5000;
constexpr int kNodes = 3;
constexpr int kMachines = 2;
constexpr double kScrollPixelsPerFrame = 90; // a brisk fling, 5,400 px/s at 60 frames/s
constexpr double kBudgetMs = 1000.0 / 60.0;

// Flag URLs point at the local backend (a few known flags and some that are missing), so the
// frames include the image provider and its cache as in the program.
QByteArray withLocalFlags(QByteArray catalogue, const QString &baseUrl)
{
    static const QStringList kCodes{QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("us"),
                                    QStringLiteral("jp"), QStringLiteral("br"), QStringLiteral("xx")};
    // Decoded to text because QRegularExpression matches on QString; the result is encoded back to
    // UTF-8 at the end.
    QString text = QString::fromUtf8(catalogue);
    static const QRegularExpression kFlag(QStringLiteral("https://cdn\\.example\\.net/flags/(\\d+)\\.svg"));
    QString rewritten;
    // End of the previous match in `text`; everything between it and the next match is copied over
    // unchanged.
    qsizetype last = 0;
    for (auto it = kFlag.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        rewritten += QStringView(text).mid(last, match.capturedStart() - last);
        // The numeric id in the URL picks a code by remainder, so the same id always gets the same
        // flag: id 8 gives 8 % 6 = 2, "us".
        rewritten += baseUrl + QStringLiteral("/flags/") + kCodes.at(match.captured(1).toInt() % kCodes.size())
                     + QStringLiteral(".svg");
        last = match.capturedEnd();
    }
    // Copies the tail after the last match. With no match at all, `last` is still 0 and the whole
    // catalogue passes through unchanged.
    rewritten += QStringView(text).mid(last);
    return rewritten.toUtf8();
}

// Nearest-rank percentile, without interpolation. `samples` is taken by value so that sorting
// leaves the caller's vector in frame order, which main() needs to number the worst frame. It must
// hold at least one value, since size() - 1 is unsigned.
double percentile(std::vector<double> samples, double share)
{
    std::sort(samples.begin(), samples.end());
    // Adding 0.5 before the cast rounds to the nearest index: for 10 samples and a share of 0.5,
    // 4.5 + 0.5 gives index 5, the upper of the two middle values.
    const auto index = static_cast<std::size_t>(share * static_cast<double>(samples.size() - 1) + 0.5);
    return samples.at(index);
}

// Keeps this thread's event loop turning until the condition holds. The condition is tested before
// the clock, so one that already holds succeeds at once; a condition that is never true turns the
// call into a pause that still handles events.
bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // The platform must be chosen before QGuiApplication is constructed, because its constructor
    // loads the platform plug-in. Any value already in the environment is overwritten.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);

    // Declared ahead of the graph and the page, so the directory and the backend are destroyed
    // after them.
    QTemporaryDir profile;
    testsupport::BackendFixture backend;
    const core::AppConfig config =
        testsupport::useTestSettings({.dataDir = profile.path(), .backendBaseUrl = backend.baseUrl()});
    const QByteArray catalogue =
        withLocalFlags(bench::syntheticCatalogue(kLocations, kNodes, kMachines), backend.baseUrl().toString());
    backend.server().setCatalogueBody(devbackend::CatalogueKind::Shared, catalogue.toStdString());
    // The dedicated kind answers with an empty list, so the synthetic locations are served only as
    // the shared kind.
    backend.server().setCatalogueBody(devbackend::CatalogueKind::Dedicated, R"({"status":true,"servers":[]})");

    core::StateGraph graph(config);
    graph.overrideWith<servers::HomeRepository>([](core::StateGraph &g) {
        return std::make_unique<servers::HomeRepository>(
            backend::createHttpClient(),
            servers::HomeRepository::Settings{.readAccessToken = []() -> QCoro::Task<std::optional<QString>> {
                                                  co_return testsupport::BackendFixture::accessToken();
                                              },
                                              .listTimeLimit = std::chrono::seconds(30),
                                              .config = g.config()});
    });
    // Latency answers come at once and never leave the machine: the catalogue's hosts are made up.
    graph.overrideWith<locations::LocationsPanelEnvironment>([](core::StateGraph &g) {
        // Starts from the regular services and replaces only `ping`, leaving the others as they
        // were built.
        locations::LocationsPanelServices services = locations::LocationsPanelEnvironment(g).services();
        services.ping = [](QString host) -> QCoro::Task<std::optional<std::chrono::nanoseconds>> {
            // Derives a latency of 20 to 319 ms from the host name, so a host keeps its value when
            // asked again: a hash of 742 gives 20 + 142 = 162 ms. It is returned as a result, not
            // waited for.
            co_return std::chrono::milliseconds(20 + qHash(host) % 300);
        };
        return std::make_unique<locations::LocationsPanelEnvironment>(services);
    });
    ui::QmlGraph qmlGraph(graph);

    bench::QmlPage page(profile.path() + QStringLiteral("/images"), QSize(500, 700));
    if (!page.show("import Zembrel.App\nLocationsPanel { width: 500; height: 700 }")) {
        return 1;
    }
    QQuickItem *panel = page.root();
    QQuickWindow &window = page.window();

    auto *list = panel->findChild<QQuickItem *>(QStringLiteral("locationsList"));
    // The null test comes first because the lambda dereferences `list`.
    if (!list || !waitFor([list] { return list->property("count").toInt() > 0 && list->isVisible(); }, 60000)) {
        std::fprintf(stderr, "the list did not fill\n");
        return 1;
    }
    const int rows = list->property("count").toInt();
    // Let the first latency pass and flag loads settle before timing.
    waitFor([] { return false; }, 1500);

    QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
    std::vector<double> frames;
    // The largest offset that still fills the viewport, read once so the loop bound stays fixed
    // while scrolling. A content height of 1000 and a view of 700 give 300, hence frames at 0, 90,
    // 180 and 270.
    const double end = list->property("contentHeight").toDouble() - list->height();
    for (double y = 0; y < end; y += kScrollPixelsPerFrame) {
        swapped.clear();
        QElapsedTimer frame;
        frame.start();
        list->setProperty("contentY", y);
        // Requests a frame explicitly, since setting contentY to the value it already has, as can
        // happen at y = 0, would not cause one.
        window.update();
        // wait() runs the event loop, so the work for this step happens inside the timed span. One
        // step without a frame within a second ends the run before any figures are printed.
        if (!swapped.wait(1000)) {
            std::fprintf(stderr, "no frame at %.0f px\n", y);
            return 1;
        }
        frames.push_back(static_cast<double>(frame.nsecsElapsed()) / 1e6);
    }

    const double median = percentile(frames, 0.5);
    const double p99 = percentile(frames, 0.99);
    // Kept as an iterator so its distance from begin() gives the zero-based frame number;
    // multiplied by the step it locates the slow spot, so frame 12 is at 1080 px.
    const auto worstFrame = std::max_element(frames.begin(), frames.end());
    const double worst = *worstFrame;
    const auto over = std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > kBudgetMs; });
    std::printf("locations panel scroll: %d rows, %zu frames, %.0f px per frame (software renderer, offscreen)\n", rows,
                frames.size(), kScrollPixelsPerFrame);
    std::printf("  median frame %6.2f ms\n", median);
    std::printf("  p99 frame    %6.2f ms\n", p99);
    std::printf("  worst frame  %6.2f ms (frame %lld)\n", worst, static_cast<long long>(worstFrame - frames.begin()));
    std::printf("  budget       %6.2f ms (%lld frames over)\n", kBudgetMs, static_cast<long long>(over));
    // Frames over budget do not affect the exit status; only a run that could not be completed
    // returns 1.
    return 0;
}
