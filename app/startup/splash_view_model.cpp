/*
 * Runs the start-up sequence as one coroutine: version check, splash state, consent, background
 * loads, then a single replacement of the splash screen. After the waits it tests a guarded
 * pointer to the view-model and stops if the screen is gone. The status line works apart from the
 * sequence: connectivity changes make the splash controller update, and its state changes announce
 * new status text.
 */
#include "app/startup/splash_view_model.h"

#include "app/core/app_config.h"
#include "app/core/detached_task.h"
#include "app/core/state_graph.h"
#include "app/startup/splash_controller.h"
#include "app/startup/splash_repository.h"
#include "app/ui/navigator.h"
#include "app/ui/notice_service.h"
#include "app/ui/qml_graph.h"
#include "app/ui/routes.h"
#include "engine/async.h"

#include <chrono>

namespace startup {

namespace {

// A missing key reads as false, so a decision without "forceUpdate" is treated as an optional
// update.
bool isForced(const QVariantMap &decision) { return decision.value(QStringLiteral("forceUpdate")).toBool(); }

QVariantMap wideLayout() { return {{QLatin1String(ui::routes::kCompactArgument), false}}; }

} // namespace

QVariantMap updateScreenArguments(const QVariantMap &decision, const QString &appVersion)
{
    // Missing texts become empty strings. A forced decision with only latestVersion "2.1", in app
    // version "2.0", gives "2.1", "2.0", an empty message and forced true, with no downloadUrl
    // entry.
    QVariantMap arguments{
        {QStringLiteral("latestVersion"), decision.value(QStringLiteral("latestVersion")).toString()},
        {QStringLiteral("currentVersion"), appVersion},
        {QStringLiteral("message"), decision.value(QStringLiteral("message")).toString()},
        {QStringLiteral("forced"), isForced(decision)},
    };
    const QString download = decision.value(QStringLiteral("downloadUrl")).toString();
    if (!download.isEmpty()) {
        arguments.insert(QStringLiteral("downloadUrl"), download);
    }
    return arguments;
}

SplashViewModel::SplashViewModel(QObject *parent)
    : SplashViewModel(ui::QmlGraph::graph(), defaultSplashSteps(ui::QmlGraph::graph()), SplashTimings{}, parent)
{
}

SplashViewModel::SplashViewModel(core::StateGraph &graph, SplashSteps steps, SplashTimings timings, QObject *parent)
    : QObject(parent), m_graph(graph), m_steps(std::move(steps)), m_timings(timings)
{
    SplashController &splash = splashProvider(graph);
    splash.state().listen(this, [this](const auto &, const auto &) { emit statusChanged(); });
    // The view-model is the connection's context, so the connection ends with it and the lambda
    // cannot run on a destroyed object.
    connect(&splashRepositoryProvider(graph), &SplashRepository::connectivityChanged, this, [this] {
        core::startDetached(splashProvider(m_graph).updateConnectivity(), QStringLiteral("Connectivity update"));
    });
}

QString SplashViewModel::statusText() const
{
    const std::optional<SplashState> &state = splashProvider(m_graph).state().value();
    if (!state) {
        return QStringLiteral("Checking connection...");
    }
    return state->hasInternet ? QStringLiteral("Initializing secure connection...")
                              : QStringLiteral("No Internet Connection");
}

bool SplashViewModel::statusIsError() const
{
    // While there is no state yet, the "Checking connection..." text is not marked as an error.
    const std::optional<SplashState> &state = splashProvider(m_graph).state().value();
    return state && !state->hasInternet;
}

void SplashViewModel::setProgress(double progress)
{
    if (!qFuzzyCompare(m_progress, progress)) {
        m_progress = progress;
        emit progressChanged();
    }
}

void SplashViewModel::start()
{
    // The flag is set and its old value tested in one step, and nothing resets it, so one
    // view-model runs the sequence at most once.
    if (std::exchange(m_started, true)) {
        return;
    }
    core::startDetached(run(QPointer<SplashViewModel>(this)), QStringLiteral("Splash sequence"));
}

QCoro::Task<> SplashViewModel::run(QPointer<SplashViewModel> self)
{
    // Everything the sequence needs after a wait is copied first: the view-model may be gone.
    core::StateGraph *graph = &self->m_graph;
    const SplashSteps steps = self->m_steps;
    const SplashTimings timings = self->m_timings;
    auto &navigator = graph->read<ui::Navigator>();

    self->setProgress(0.1);
    // The clock starts before the first pause, so that pause and the checks after it count towards
    // the minimum display time.
    const auto startedAt = std::chrono::steady_clock::now();
    co_await engine::sleep(timings.firstPause);
    if (!self) {
        co_return;
    }
    self->setProgress(0.2);

    const std::optional<QVariantMap> decision = co_await steps.checkForceUpdate();
    if (!self) {
        co_return;
    }
    self->setProgress(0.3);
    // The clean-up has to finish before the update screen appears. A forced update ends the
    // sequence here, so no sign-in or main screen can follow it.
    if (decision && isForced(*decision)) {
        co_await steps.cleanupVpnBeforeUpdate();
        if (self) {
            navigator.replace(QLatin1String(ui::routes::kUpdate),
                              updateScreenArguments(*decision, graph->config().appVersion));
        }
        co_return;
    }
    if (decision) {
        // The optional update lies over the splash screen until the user skips it.
        auto closed = navigator.push(QLatin1String(ui::routes::kUpdate),
                                     updateScreenArguments(*decision, graph->config().appVersion));
        // Waits until the update screen closes; its result is not looked at, so skipping and going
        // back both continue the start-up.
        co_await std::move(closed);
        if (!self) {
            co_return;
        }
    }

    // This is a copy. Later connectivity changes update the status line, but the decisions below
    // keep using the state found here.
    const SplashState state = co_await splashProvider(*graph).firstState();
    if (!self) {
        co_return;
    }
    self->setProgress(0.4);
    const bool consent = co_await splashProvider(*graph).hasConsent();
    if (!self) {
        co_return;
    }
    self->setProgress(0.5);

    // Offline, the sequence ends without navigating: the splash stays up with progress at 0.5.
    if (!state.hasInternet) {
        graph->read<ui::NoticeService>().showNotice(QStringLiteral("wifi_off"), QStringLiteral("No Internet"),
                                                    QStringLiteral("Please check your internet connection"),
                                                    ui::NoticeAccent::ErrorRed);
        co_return;
    }
    // Started ahead of the minimum-time wait below, so the catalogue can load while the splash is
    // still showing.
    if (state.isAuthenticated) {
        steps.startServerFetch();
    }
    self->setProgress(0.7);
    steps.obtainVpnRepository();
    self->setProgress(0.8);

    const auto shownFor =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - startedAt);
    // Only the remainder is waited for: after 1300 ms of a 2000 ms minimum it sleeps 700 ms, after
    // 2400 ms not at all.
    if (shownFor < timings.minimumShown) {
        co_await engine::sleep(timings.minimumShown - shownFor);
    }
    if (!self) {
        co_return;
    }
    self->setProgress(0.95);

    // Consent is tested before sign-in, so a signed-in user without it goes to the consent screen
    // and the user fetch and signed-in loads are not started.
    if (!consent) {
        navigator.replace(QLatin1String(ui::routes::kConsent));
        co_return;
    }
    if (!state.isAuthenticated) {
        self->setProgress(1.0);
        navigator.replace(QLatin1String(ui::routes::kSignIn), wideLayout());
        co_return;
    }
    // Being signed in does not guarantee a token here; without one just the user fetch is skipped.
    if (state.token) {
        steps.startUserFetch(*state.token);
    }
    steps.startSignedInLoads();
    self->setProgress(0.9);
    navigator.replace(QLatin1String(ui::routes::kMain));
}

} // namespace startup
