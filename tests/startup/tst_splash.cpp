/*
 * Runs the splash sequence from the version check to the screen it ends on, with the outside world
 * replaced by plain values. A World supplies connectivity and stored values, Steps records which
 * subsystems were called and in what order, and Splash wires both into a state graph whose
 * navigator starts on the splash route. Most sequence tests prepare these, call start, keep the
 * returned view model alive and poll the navigator. The later tests use SplashController,
 * SplashState and SplashRepository directly, without the view model.
 */
#include "app/core/state_graph.h"
#include "app/startup/splash_controller.h"
#include "app/startup/splash_repository.h"
#include "app/startup/splash_view_model.h"
#include "app/ui/navigator.h"
#include "app/ui/notice_service.h"
#include "app/ui/routes.h"
#include "engine/channel.h"
#include "engine/channel_error.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QTest>

using startup::SplashController;
using startup::SplashRepository;
using startup::SplashState;
using startup::SplashViewModel;
using testsupport::await;

namespace {

// Short enough for quick tests, yet long enough to measure. Waits that prove that nothing more
// happens are derived from minimumShown, so changing it moves them along.
constexpr startup::SplashTimings kShort{.firstPause = std::chrono::milliseconds(20),
                                        .minimumShown = std::chrono::milliseconds(300),
                                        .reachabilityLookup = std::chrono::milliseconds(500)};

// The machine and the stored values the splash state is built from.
struct World {
    bool online = true;
    std::optional<QString> token{};
    std::optional<QString> email{};
    bool isSocial = false;
    bool consent = false;
};

// Each callback reads the World when it is called, not when it is created, so a test can change a
// value in mid-run, as the offline test does with online. The shared pointer keeps the World alive
// for as long as any callback exists.
SplashController::Dependencies dependenciesFor(std::shared_ptr<World> world)
{
    // The value is passed as a parameter because a coroutine copies its parameters into its own
    // frame, whereas captures stay in the lambda object and can be gone when the coroutine
    // resumes.
    auto boolTask = [](bool value) -> QCoro::Task<bool> { co_return value; };
    auto textTask = [](std::optional<QString> value) -> QCoro::Task<std::optional<QString>> { co_return value; };
    auto flagTask = [](std::optional<bool> value) -> QCoro::Task<std::optional<bool>> { co_return value; };
    return SplashController::Dependencies{
        .hasInternet = [world, boolTask] { return boolTask(world->online); },
        .readAccessToken = [world, textTask] { return textTask(world->token); },
        .readEmail = [world, textTask] { return textTask(world->email); },
        .readIsSocial = [world, flagTask] { return flagTask(world->isSocial); },
        .readConsent = [world, flagTask] { return flagTask(world->consent); },
    };
}

// The other subsystems as the splash flow sees them: each step only leaves a line.
struct Steps {
    // Names of the steps in the order they were called; the tests compare the whole list, so an
    // extra step or a changed order fails.
    QStringList called;
    std::optional<QVariantMap> decision;
    // Makes the version check take 200 ms, so that a test can act while it is pending.
    bool checkHangs = false;

    // The callbacks hold a pointer to this object, so it must stay where it is and outlive the
    // view model. The tests see to that by declaring the Splash before the view model, which is
    // then destroyed first.
    startup::SplashSteps make()
    {
        return startup::SplashSteps{
            .checkForceUpdate = [this]() -> QCoro::Task<std::optional<QVariantMap>> {
                // Recorded before the wait, so a test can tell that the check has begun while it
                // is still pending.
                called.append("version check");
                if (checkHangs) {
                    co_await engine::sleep(std::chrono::milliseconds(200));
                }
                co_return decision;
            },
            .cleanupVpnBeforeUpdate = [this]() -> QCoro::Task<> {
                called.append("vpn cleanup");
                co_return;
            },
            .startServerFetch = [this] { called.append("server fetch"); },
            .obtainVpnRepository = [this] { called.append("vpn repository"); },
            .startUserFetch = [this](QString token) { called.append("user fetch " + token); },
            .startSignedInLoads = [this] { called.append("profile, vpn, tickets"); },
        };
    }
};

struct Splash {
    std::shared_ptr<World> world = std::make_shared<World>();
    Steps steps;
    core::StateGraph graph;

    // Installs the replacements before anything reads the controller or the repository from the
    // graph. The controller's factory shares the World pointer, so later changes by the test reach
    // it. The repository gets no connectivity channel and looks up localhost.
    explicit Splash(World initial = {})
    {
        *world = initial;
        graph.overrideWith<SplashController>(
            [world = world](core::StateGraph &) { return std::make_unique<SplashController>(dependenciesFor(world)); });
        graph.overrideWith<SplashRepository>([](core::StateGraph &) {
            return std::make_unique<SplashRepository>(nullptr, QStringLiteral("localhost"), kShort.reachabilityLookup);
        });
        graph.read<ui::Navigator>().replaceAll(QLatin1String(ui::routes::kSplash));
    }

    // The caller has to keep the result: destroying the view model ends the sequence, as
    // aScreenThatWentAwayEndsTheSequenceSilently shows.
    std::unique_ptr<SplashViewModel> start()
    {
        auto viewModel = std::make_unique<SplashViewModel>(graph, steps.make(), kShort);
        viewModel->start();
        return viewModel;
    }

    ui::Navigator &navigator() { return graph.read<ui::Navigator>(); }
};

} // namespace

class SplashTest final : public QObject {
    Q_OBJECT
private slots:
    // The rows show what decides the destination. Without consent it is the consent screen, even
    // for a signed-in user; with consent, a non-empty token leads to main and anything else to
    // signIn. The server fetch depends on the token alone, while the user fetch and the signed-in
    // loads need consent as well. The final progress differs by destination: 0.95 for consent, 1.0
    // for signIn and 0.9 for main.
    void theSequenceEndsOnOneDestination_data()
    {
        QTest::addColumn<bool>("consent");
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QVariantMap>("arguments");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QStringList>("steps");

        const QVariantMap none;
        QTest::newRow("first start") << false << std::optional<QString>() << "consent" << none << 0.95
                                     << QStringList{"version check", "vpn repository"};
        QTest::newRow("consent, signed out")
            << true << std::optional<QString>() << "signIn" << QVariantMap{{"compact", false}} << 1.0
            << QStringList{"version check", "vpn repository"};
        QTest::newRow("an empty token is no sign-in")
            << true << std::optional<QString>("") << "signIn" << QVariantMap{{"compact", false}} << 1.0
            << QStringList{"version check", "vpn repository"};
        QTest::newRow("signed in") << true << std::optional<QString>("token-1") << "main" << none << 0.9
                                   << QStringList{"version check", "server fetch", "vpn repository",
                                                  "user fetch token-1", "profile, vpn, tickets"};
        QTest::newRow("signed in without consent")
            << false << std::optional<QString>("token-1") << "consent" << none << 0.95
            << QStringList{"version check", "server fetch", "vpn repository"};
    }

    void theSequenceEndsOnOneDestination()
    {
        QFETCH(bool, consent);
        QFETCH(std::optional<QString>, token);
        QFETCH(QString, route);
        QFETCH(QVariantMap, arguments);
        QFETCH(double, progress);
        QFETCH(QStringList, steps);

        Splash splash(World{.token = token, .consent = consent});
        QElapsedTimer shown;
        shown.start();
        auto viewModel = splash.start();

        QTRY_COMPARE(splash.navigator().currentRoute(), route);
        // The timer starts before the sequence, so the splash must have stayed for about 300 ms; 5
        // ms are allowed for timer inaccuracy, which makes the bound 295 ms.
        QVERIFY(shown.elapsed() >= kShort.minimumShown.count() - 5);
        // A depth of 1 means that the destination replaced the splash and was not pushed on top of
        // it.
        QCOMPARE(splash.navigator().depth(), 1);
        QCOMPARE(splash.navigator().stack().last().arguments, arguments);
        QCOMPARE(viewModel->progress(), progress);
        QCOMPARE(splash.steps.called, steps);
    }

    void offlineTheSplashStaysWithABanner()
    {
        Splash splash(World{.online = false, .consent = true});
        auto viewModel = splash.start();
        auto &notices = splash.graph.read<ui::NoticeService>();

        QTRY_VERIFY(notices.noticeVisible());
        QCOMPARE(notices.noticeTitle(), QStringLiteral("No Internet"));
        QCOMPARE(notices.noticeMessage(), QStringLiteral("Please check your internet connection"));
        QCOMPARE(notices.noticeIcon(), QStringLiteral("wifi_off"));
        QCOMPARE(notices.noticeAccent(), QColor(0xF4, 0x43, 0x36));
        QCOMPARE(viewModel->statusText(), QStringLiteral("No Internet Connection"));
        QVERIFY(viewModel->statusIsError());
        QCOMPARE(viewModel->progress(), 0.5);

        // Waits 400 ms, beyond the 300 ms minimum, so a sequence that wrongly went on would have
        // had time to navigate.
        QTest::qWait(int(kShort.minimumShown.count()) + 100);
        QCOMPARE(splash.navigator().currentRoute(), QStringLiteral("splash"));
        QCOMPARE(splash.steps.called, QStringList{"version check"});

        // The network returns: the status line follows, the screen stays.
        splash.world->online = true;
        // Asks the World again, which now says online. Only the status line changes; the sequence
        // that stopped for lack of a connection does not resume by itself.
        await(startup::splashProvider(splash.graph).updateConnectivity());
        QCOMPARE(viewModel->statusText(), QStringLiteral("Initializing secure connection..."));
        QVERIFY(!viewModel->statusIsError());
        QCOMPARE(splash.navigator().currentRoute(), QStringLiteral("splash"));
    }

    void theStatusLineReadsCheckingWhileTheStateIsBuilt()
    {
        Splash splash(World{.consent = true});
        // Takes the place of the override made in Splash's constructor, so it has to come before
        // start, which brings the controller into use.
        splash.graph.overrideWith<SplashController>([world = splash.world](core::StateGraph &) {
            auto dependencies = dependenciesFor(world);
            dependencies.hasInternet = []() -> QCoro::Task<bool> {
                co_await engine::sleep(std::chrono::milliseconds(150));
                co_return true;
            };
            return std::make_unique<SplashController>(dependencies);
        });
        auto viewModel = splash.start();
        // Checked right after start, while the 150 ms connectivity answer is still outstanding;
        // the later text can appear only once the state is built.
        QCOMPARE(viewModel->statusText(), QStringLiteral("Checking connection..."));
        QTRY_COMPARE(viewModel->statusText(), QStringLiteral("Initializing secure connection..."));
    }

    void aForcedUpdateReplacesTheSplashAfterTheVpnIsCleanedUp()
    {
        // Navigation to the update screen needs a screen URL, so a build without one skips the
        // test instead of failing it.
        if (ui::routes::screenUrl(QLatin1String(ui::routes::kUpdate)).isEmpty()) {
            QSKIP("this build has no update screen");
        }
        Splash splash(World{.consent = true});
        splash.steps.decision = QVariantMap{{"forceUpdate", true},
                                            {"latestVersion", "1.3.0"},
                                            {"downloadUrl", "https://zembrel.example/get"},
                                            {"message", "Update now"}};
        auto viewModel = splash.start();

        QTRY_COMPARE(splash.navigator().currentRoute(), QStringLiteral("update"));
        // A forced update replaces the splash, so there is nothing to go back to; an optional one
        // is pushed on top, giving a depth of 2 in the next test.
        QCOMPARE(splash.navigator().depth(), 1);
        const QVariantMap arguments = splash.navigator().stack().last().arguments;
        QCOMPARE(arguments.value("forced").toBool(), true);
        QCOMPARE(arguments.value("latestVersion").toString(), QStringLiteral("1.3.0"));
        QCOMPARE(arguments.value("downloadUrl").toString(), QStringLiteral("https://zembrel.example/get"));
        // The VPN is cleaned up after the check, and none of the later steps run.
        QCOMPARE(splash.steps.called, (QStringList{"version check", "vpn cleanup"}));
        // Gives the sequence the full minimum time to move on; the update screen must still be
        // there afterwards.
        QTest::qWait(int(kShort.minimumShown.count()));
        QCOMPARE(splash.navigator().currentRoute(), QStringLiteral("update"));
    }

    void aSkippedOptionalUpdateLetsTheSequenceGoOn()
    {
        if (ui::routes::screenUrl(QLatin1String(ui::routes::kUpdate)).isEmpty()) {
            QSKIP("this build has no update screen");
        }
        Splash splash(World{.consent = false});
        splash.steps.decision = QVariantMap{{"forceUpdate", false}, {"latestVersion", "1.2.10"}};
        auto viewModel = splash.start();

        QTRY_COMPARE(splash.navigator().currentRoute(), QStringLiteral("update"));
        QCOMPARE(splash.navigator().depth(), 2);
        QCOMPARE(splash.navigator().stack().last().arguments.value("forced").toBool(), false);
        // Progress stays at 0.3 while the optional update is open, because the sequence waits for
        // that screen's result.
        QCOMPARE(viewModel->progress(), 0.3);

        // Closing the screen lets the sequence go on. The World has no consent, so it ends on the
        // consent screen, which replaces the splash and brings the depth back to 1.
        splash.navigator().pop(true);
        QTRY_COMPARE(splash.navigator().currentRoute(), QStringLiteral("consent"));
        QCOMPARE(splash.navigator().depth(), 1);
    }

    void aScreenThatWentAwayEndsTheSequenceSilently()
    {
        Splash splash(World{.consent = true});
        splash.steps.checkHangs = true;
        auto viewModel = splash.start();
        // Makes sure the check is already pending when the view model is destroyed; otherwise the
        // test would only cover a sequence that never began.
        QTRY_COMPARE(splash.steps.called, QStringList{"version check"});
        viewModel.reset();

        // The wait of 500 ms covers both the 200 ms check and the 300 ms minimum, so a sequence
        // that carried on would show in the route or in the list of steps.
        QTest::qWait(int(kShort.minimumShown.count()) + 200);
        QCOMPARE(splash.navigator().currentRoute(), QStringLiteral("splash"));
        QCOMPARE(splash.steps.called, QStringList{"version check"});
    }

    void theStateIsBuiltFromTheStoredValues_data()
    {
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<bool>("isSocial");
        QTest::addColumn<SplashState>("expected");
        QTest::newRow("signed in with Google") << std::optional<QString>("t") << true
                                               << SplashState{.isAuthenticated = true,
                                                              .hasInternet = true,
                                                              .token = "t",
                                                              .email = "ada@example.com",
                                                              .isSocial = true};
        // The World still holds an email and isSocial is true, yet the expected state has neither:
        // without a token the other stored values are dropped. hasInternet stays, since it does
        // not depend on signing in.
        QTest::newRow("signed out keeps nothing")
            << std::optional<QString>() << true << SplashState{.hasInternet = true};
    }

    void theStateIsBuiltFromTheStoredValues()
    {
        QFETCH(std::optional<QString>, token);
        QFETCH(bool, isSocial);
        QFETCH(SplashState, expected);
        auto world = std::make_shared<World>(World{.token = token, .email = "ada@example.com", .isSocial = isSocial});
        SplashController controller(dependenciesFor(world));
        QCOMPARE(await(controller.firstState()), expected);
        QCOMPARE(controller.state().value(), std::optional<SplashState>(expected));
    }

    void aFailedBuildStillPublishesASignedOutState()
    {
        auto world = std::make_shared<World>(World{.token = "t"});
        auto dependencies = dependenciesFor(world);
        // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
        // exception is therefore kept in the task and comes out where the controller awaits it,
        // not where it calls the function.
        dependencies.readAccessToken = []() -> QCoro::Task<std::optional<QString>> {
            throw std::runtime_error("keyring locked");
            co_return std::nullopt;
        };
        SplashController controller(dependencies);
        // The failed read counts as signed out, although the World holds a token, and the
        // connectivity answer is kept.
        QCOMPARE(await(controller.firstState()), SplashState{.hasInternet = true});
    }

    // The token must not show up in the text form, where a fixed placeholder takes its place; the
    // email is printed as it is.
    void theTextFormHidesTheToken()
    {
        const SplashState state{.isAuthenticated = true, .token = "secret-token", .email = "ada@example.com"};
        QCOMPARE(state.toString(),
                 QStringLiteral("SplashState(isLoading: false, isAuthenticated: true, hasInternet: false, token: "
                                "<hidden>, email: ada@example.com, isSocial: false, error: null)"));
    }

    // The name lookup comes first: when localhost resolves, the reported kind "none" does not
    // matter. Names under .invalid are reserved and do not resolve, so those rows depend on the
    // channel. There "ethernet" means online, while "none", an empty list and a failing channel
    // all mean offline.
    void theInternetCheckFallsBackToTheConnectionKinds_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QVariant>("kinds"); // a failure when invalid
        QTest::addColumn<bool>("online");
        QTest::newRow("host resolves") << "localhost" << QVariant(QStringList{"none"}) << true;
        QTest::newRow("no name service, cable in")
            << "zembrel-reachability.invalid" << QVariant(QStringList{"ethernet"}) << true;
        QTest::newRow("no name service, nothing up")
            << "zembrel-reachability.invalid" << QVariant(QStringList{"none"}) << false;
        QTest::newRow("no name service, empty list")
            << "zembrel-reachability.invalid" << QVariant(QStringList{}) << false;
        QTest::newRow("monitor fails") << "zembrel-reachability.invalid" << QVariant() << false;
    }

    void theInternetCheckFallsBackToTheConnectionKinds()
    {
        QFETCH(QString, host);
        QFETCH(QVariant, kinds);
        QFETCH(bool, online);
        engine::Channel connectivity(QStringLiteral("connectivity"));
        // Answers every method alike, so the test does not pin down which one the repository
        // calls. An invalid variant is turned into a channel error.
        connectivity.setHandler([kinds](QString, QVariantMap) -> QCoro::Task<QVariant> {
            if (!kinds.isValid()) {
                throw engine::ChannelError(QStringLiteral("monitor gone"));
            }
            co_return kinds;
        });
        // The repository is given a pointer to the channel, which is declared earlier and so
        // outlives it.
        SplashRepository repository(&connectivity, host, kShort.reachabilityLookup);
        QCOMPARE(await(repository.hasInternet()), online);
    }

    void connectivityEventsArePassedOn()
    {
        engine::Channel connectivity(QStringLiteral("connectivity"));
        SplashRepository repository(&connectivity, QStringLiteral("localhost"), kShort.reachabilityLookup);
        QStringList heard;
        connect(&repository, &SplashRepository::connectivityChanged, this,
                [&heard](const QStringList &kinds) { heard = kinds; });
        // An event with another name must be ignored even though it carries a valid list of kinds.
        connectivity.pushEvent(QStringLiteral("other"), {{"kinds", QStringList{"wifi"}}});
        QVERIFY(heard.isEmpty());
        connectivity.pushEvent(QStringLiteral("changed"), {{"kinds", QStringList{"wifi"}}});
        // Compared right after the push without running the event loop, so the signal has to be
        // emitted within pushEvent.
        QCOMPARE(heard, QStringList{"wifi"});
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code is included
// below, after the class definition.
QTEST_MAIN(SplashTest)
#include "tst_splash.moc"
