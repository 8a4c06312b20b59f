/*
 * Checks that the environments given to the home screen, the locations panel and the Google
 * sign-in reach the real providers behind them. Each test builds a Program, whose graph and
 * plug-in registry stand in for the running application, and makes an environment from that graph.
 * It then either acts through the environment and looks at the notice service or the recorded
 * URLs, or changes a provider and looks at what the environment reports. Where an internet answer
 * matters, the splash controller is overridden before anything reads it from the graph.
 */
#include "app/account/google_authorization.h"
#include "app/core/state_graph.h"
#include "app/locations/locations_panel_services.h"
#include "app/profile/profile_ready.h"
#include "app/startup/splash_controller.h"
#include "app/startup/splash_internet_check.h"
#include "app/ui/notice_service.h"
#include "app/vpn/home_screen_services.h"
#include "engine/channel_names.h"
#include "engine/plugin_registry.h"
#include "plugins/url_launcher/url_launcher_plugin.h"
#include "support/test_support.h"

#include <QTest>

using testsupport::await;

namespace {

// A splash container whose internet check answers what `online` says at the time, signed out.
std::unique_ptr<startup::SplashController> splashAnswering(std::function<bool()> online)
{
    // `online` is called anew at each check instead of being read once here, so a test can change
    // the answer between two checks. The empty optionals are what a reader with nothing stored
    // gives back.
    return std::make_unique<startup::SplashController>(startup::SplashController::Dependencies{
        .hasInternet = [online]() -> QCoro::Task<bool> { co_return online(); },
        .readAccessToken = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
        .readEmail = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
        .readIsSocial = []() -> QCoro::Task<std::optional<bool>> { co_return std::nullopt; },
        .readConsent = []() -> QCoro::Task<std::optional<bool>> { co_return std::nullopt; },
    });
}

// The running program's graph and plug-in registry, with a URL launcher that records what it
// is asked to open.
struct Program {
    // The registry comes before the graph because the graph is built with its address; members are
    // destroyed in reverse order, so the registry also outlives the graph.
    engine::PluginRegistry plugins;
    core::StateGraph graph{core::AppConfig::productionDefaults(), &plugins};
    QList<QUrl> opened;

    // The launcher's callback keeps `this` in order to fill `opened`, so a Program must stay where
    // it was built. Returning true reports the link as opened, and no browser is started.
    Program()
    {
        auto launcher = plugins.registrarFor(QLatin1String(engine::channels::kUrlLauncher));
        plugins::registerUrlLauncherPlugin(launcher, [this](const QUrl &url) {
            opened.append(url);
            return true;
        });
    }
};

} // namespace

// What the screens' environments are connected to in the running program: the splash check,
// the profile flag, the notice service and the URL launcher plug-in.
class ScreenWiringTest final : public QObject {
    Q_OBJECT
private slots:
    void theHomeScreenReadsTheSplashInternetCheck_data()
    {
        QTest::addColumn<int>("splash"); // -1: no splash ran; else its answer
        // Uses the same coding as `splash`: -1 for no answer, 0 for offline, 1 for online.
        QTest::addColumn<int>("expected");
        QTest::newRow("no splash: unknown") << -1 << -1;
        QTest::newRow("online") << 1 << 1;
        QTest::newRow("offline") << 0 << 0;
    }

    void theHomeScreenReadsTheSplashInternetCheck()
    {
        QFETCH(int, splash);
        QFETCH(int, expected);
        Program program;
        if (splash >= 0) {
            // Set before the first splashProvider call, so that call already gets this controller.
            // In the "offline" row `splash` is 0, `splash == 1` is false, and the check answers
            // false.
            program.graph.overrideWith<startup::SplashController>(
                [splash](core::StateGraph &) { return splashAnswering([splash] { return splash == 1; }); });
            // Lets the controller reach its first state, so there is an answer to read when the
            // environment asks.
            await(startup::splashProvider(program.graph).firstState());
        }
        const vpn::HomeScreenEnvironment environment(program.graph, startup::splashInternetCheck(program.graph));
        const std::optional<bool> answer = environment.services().hasInternet();
        // The row without a splash expects -1, so the optional must be empty and the value
        // comparison below is skipped. An empty answer is therefore kept apart from "offline",
        // which is a present false.
        QCOMPARE(answer.has_value(), expected >= 0);
        if (answer) {
            QCOMPARE(*answer, expected == 1);
        }
    }

    void theHomeScreenHearsConnectivityChanges()
    {
        Program program;
        // Shared between the test and the controller's check: writing through the pointer changes
        // what the next check answers.
        auto online = std::make_shared<bool>(true);
        program.graph.overrideWith<startup::SplashController>(
            [online](core::StateGraph &) { return splashAnswering([online] { return *online; }); });
        auto &splash = startup::splashProvider(program.graph);
        await(splash.firstState());
        const vpn::HomeScreenEnvironment environment(program.graph, startup::splashInternetCheck(program.graph));
        QObject page;
        int changes = 0;
        // Added after the first state has arrived, so the initial answer is not counted as a
        // change.
        environment.services().listenInternet(&page, [&changes] { ++changes; });

        *online = false;
        // Changing the flag alone tells nobody; this call runs the check again, and going from
        // true to false gives exactly one notification.
        await(splash.updateConnectivity());
        QCOMPARE(changes, 1);
        QCOMPARE(environment.services().hasInternet(), std::optional<bool>(false));
    }

    void theHomeScreenFollowsTheProfileFlag()
    {
        Program program;
        const vpn::HomeScreenEnvironment environment(program.graph, startup::splashInternetCheck(program.graph));
        QObject page;
        int changes = 0;
        environment.services().listenProfileReady(&page, [&changes] { ++changes; });
        // The flag is false until something sets it, so the set(true) below is a real change.
        QVERIFY(!environment.services().profileReady());

        program.graph.read<profile::ProfileReady>().set(true);
        QVERIFY(environment.services().profileReady());
        QCOMPARE(changes, 1);
        program.graph.read<profile::ProfileReady>().set(false); // sign-out
        // One notification for false to true and a second for true to false: the listener hears
        // both directions.
        QCOMPARE(changes, 2);
    }

    void theHomeScreenNoticesReachTheNoticeService()
    {
        Program program;
        const vpn::HomeScreenEnvironment environment(program.graph, startup::splashInternetCheck(program.graph));
        auto &notices = program.graph.read<ui::NoticeService>();

        environment.services().showNotice({.iconName = QStringLiteral("wifi_off"),
                                           .iconStyle = ui::IconStyle::Rounded,
                                           .title = QStringLiteral("Network Unavailable"),
                                           .message = QStringLiteral("Please connect to a network to connect the VPN"),
                                           .accent = ui::NoticeAccent::ErrorRed});
        QVERIFY(notices.noticeVisible());
        QCOMPARE(notices.noticeTitle(), QStringLiteral("Network Unavailable"));
        QCOMPARE(notices.noticeIcon(), QStringLiteral("wifi_off"));

        // A message has its own visibility flag and text, apart from the notice above, and this
        // call must not mark it as an error.
        environment.services().showMessage(QStringLiteral("Please select a server first"), std::chrono::seconds(4));
        QVERIFY(notices.messageVisible());
        QCOMPARE(notices.messageText(), QStringLiteral("Please select a server first"));
        QVERIFY(!notices.messageIsError());
    }

    void thePanelClassifiesItsErrorsAsNotices()
    {
        Program program;
        const locations::LocationsPanelEnvironment environment(program.graph);
        // The panel hands over the raw error text only. The title "Connection Problem" is derived
        // from it, and the "Exception: " prefix is gone from the message.
        environment.services().showErrorNotice(QStringLiteral("Exception: Could not reach the server. Please check "
                                                              "your connection."));
        auto &notices = program.graph.read<ui::NoticeService>();
        QCOMPARE(notices.noticeTitle(), QStringLiteral("Connection Problem"));
        QCOMPARE(notices.noticeMessage(), QStringLiteral("Could not reach the server. Please check your connection."));
    }

    // Both go through the URL launcher plug-in by the operation names it answers to.
    void linksOpenThroughTheUrlLauncherPlugin()
    {
        Program program;
        const locations::LocationsPanelEnvironment panel(program.graph);
        // The true awaited here is the one returned by the recording callback in Program.
        QVERIFY(await(panel.services().launchUrl(QUrl(QStringLiteral("https://zembrelvpn.test/contact")), true)));
        // Built from the same graph as the panel, so its links end up in the same `opened` list.
        const account::GoogleAuthSettings google = account::GoogleAuthSettings::of(program.graph);
        QVERIFY(await(google.openInBrowser(QUrl(QStringLiteral("http://127.0.0.1:9/o/oauth2/v2/auth?state=x")))));
        // The list must match in order and in full, so a lost query such as `?state=x` or a link
        // opened twice would fail here.
        QCOMPARE(program.opened, (QList<QUrl>{QUrl(QStringLiteral("https://zembrelvpn.test/contact")),
                                              QUrl(QStringLiteral("http://127.0.0.1:9/o/oauth2/v2/auth?state=x"))}));
        // A link the plug-in refuses is reported, not thrown.
        QVERIFY(!await(google.openInBrowser(QUrl(QStringLiteral("file:///etc/passwd")))));
    }
};

QTEST_MAIN(ScreenWiringTest)
#include "tst_screen_wiring.moc"
