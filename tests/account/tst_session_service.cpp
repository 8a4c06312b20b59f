/*
 * Tests how a session ends and what remains afterwards, with real controllers talking to a local
 * backend. Before each test row, init builds a new environment, registers the gate handlers and
 * signs in. The tests then pin answers such as a 401 on the backend, start requests or log out,
 * and check the secure store, the preferences, the state graph, the navigator and the requests
 * received. Much of this runs in detached tasks, so results are polled for, and things that must
 * not happen are given a short wait first.
 */
#include "app/account/account_devices.h"
#include "app/account/auth_controller.h"
#include "app/account/session_service.h"
#include "app/account/sign_in_completion.h"
#include "app/backend/gates.h"
#include "app/backend/http_client.h"
#include "app/core/detached_task.h"
#include "app/profile/profile_controller.h"
#include "app/profile/profile_ready.h"
#include "app/profile/user_data.h"
#include "app/servers/home_controller.h"
#include "app/servers/home_repository.h"
#include "app/settings/feedback_form.h"
#include "app/settings/support_tickets.h"
#include "app/startup/app_version_service.h"
#include "app/startup/splash_steps.h"
#include "app/storage/preferences_store.h"
#include "app/ui/navigator.h"
#include "app/ui/notice_service.h"
#include "app/ui/routes.h"
#include "devbackend/account_data.h"
#include "support/app_test_env.h"
#include "support/log_capture.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using testsupport::await;

namespace {

// Built from pointer and length, so the source text needs no terminating zero.
const QString kDemoEmail = QString::fromLatin1(devbackend::kDemoEmail.data(), devbackend::kDemoEmail.size());
const QString kDemoPassword = QString::fromLatin1(devbackend::kDemoPassword.data(), devbackend::kDemoPassword.size());

// Config and token are taken by value because a detached run outlives the caller's expressions.
// Failures are swallowed, so a test sees only what the gate does about a 401.
QCoro::Task<> fetchIgnoringFailure(core::AppConfig config, QString token)
{
    try {
        co_await profile::fetchUser(std::move(config), std::move(token));
    } catch (const std::exception &) {
        // The caller of a rejected request handles its own failure; the session end is the gate's.
    }
}

} // namespace

// The end of a session: the gate's 401 handling, the single-entry logout and what sign-out
// leaves behind, against the local backend through the gated HTTP clients.
class SessionServiceTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_profile.isValid());
        // The gate targets are installed once per process, before init registers the first
        // handlers.
        account::SessionService::installGateTargets();
        startup::AppVersionService::installGateTarget();
    }

    void init()
    {
        // Runs before every data row too, so each row has its own graph and backend. Signing in
        // comes last because it uses that graph and must already go through the gate.
        m_env = std::make_unique<testsupport::AppTestEnv>(m_profile.path());
        // Every fixture's backend is on this computer, so the first one's settings serve for all.
        backend::enterGatedHttpClientScope(m_env->graph().config());
        backend::registerGateHandlers(m_env->graph());
        signIn();
    }

    // The reset is needed although init assigns a new environment: make_unique would build the new
    // one before the old one is destroyed, and two would share the same folder for a moment.
    void cleanup() { m_env.reset(); }

    void threeSimultaneous401sEndTheSessionOnce()
    {
        ui::NoticeService &notices = m_env->graph().read<ui::NoticeService>();
        // The spy is set up before the requests start, so that a second notice cannot slip by
        // uncounted.
        QSignalSpy shown(&notices, &ui::NoticeService::noticeShown);
        m_env->server().pin("GET", "/api/user", {.status = 401, .body = R"({"message":"Unauthenticated."})"});
        // Read once before the loop, so that all three requests carry the same token even if the
        // first refusal clears the store.
        const QString token = storedToken().value_or(QString());

        for (int i = 0; i < 3; ++i) {
            // Started without waiting, which puts the three requests in flight together. Awaiting
            // each in turn would end the session before the second one was sent.
            core::startDetached(fetchIgnoringFailure(m_env->graph().config(), token), QStringLiteral("user fetch"));
        }

        QTRY_VERIFY(!storedToken().has_value());
        QTRY_COMPARE(shown.count(), 1);
        // The retried check passes at the first notice. This wait gives a second one time to show
        // up before the count is read again.
        QTest::qWait(200);
        QCOMPARE(shown.count(), 1);
        QCOMPARE(m_env->server().requests("POST", "/api/logout").size(), std::size_t(1));
        QCOMPARE(notices.noticeTitle(), QStringLiteral("Signed Out"));
        QCOMPARE(notices.noticeMessage(), QStringLiteral("Your session has expired. Please log in again."));
        // The logout guard must be released at the end, or later logouts would find one still
        // running.
        QVERIFY(!m_env->graph().read<account::SessionService>().isLoggingOut());
    }

    // A storm: a hundred requests in flight, all refused for the same token. One logout and one
    // sign-in screen; with a refused app version among them, the update screen ends on top
    // whichever of the two arrives last. (The version gate acts once per process, so the row
    // with the refusal comes last.)
    void aStormOfRejectedRequestsEndsTheSessionOnce_data()
    {
        QTest::addColumn<bool>("refusedVersionAmongThem");
        QTest::newRow("100 rejected tokens") << false;
        QTest::newRow("99 rejected tokens and a refused version") << true;
    }

    void aStormOfRejectedRequestsEndsTheSessionOnce()
    {
        QFETCH(bool, refusedVersionAmongThem);
        constexpr int kInFlight = 100;
        core::StateGraph &graph = m_env->graph();
        ui::Navigator &navigator = graph.read<ui::Navigator>();
        // Starts on the main route, so that reaching the sign-in or update route is a real change.
        navigator.replaceAll(QLatin1String(ui::routes::kMain));
        QStringList routesShown;
        const QMetaObject::Connection recording =
            connect(&navigator, &ui::Navigator::stackChanged, this,
                    [&navigator, &routesShown] { routesShown.append(navigator.currentRoute()); });
        // The recorder writes to a local list. The guard is declared after that list and so runs
        // before it is destroyed, also when a failed check returns early; otherwise a later route
        // change would write to a dead object.
        const auto stopRecording = qScopeGuard([recording] { QObject::disconnect(recording); });
        // Held back a little, so that many answers arrive in the same moment.
        const devbackend::CannedResponse rejected{
            .status = 401, .body = R"({"message":"Unauthenticated."})", .delay = 50ms};
        m_env->server().pin("GET", "/api/user", rejected);
        m_env->server().pin("GET", "/api/tickets",
                            {.status = 426, .body = R"({"message":"Please update."})", .delay = 50ms});
        const QString token = storedToken().value_or(QString());

        for (int i = 0; i < kInFlight; ++i) {
            // Request 50 becomes the ticket fetch that is refused with 426, so it sits in the
            // middle of the 401s. That leaves 99 user requests, the number awaited below.
            if (refusedVersionAmongThem && i == kInFlight / 2) {
                core::startDetached(graph.read<settings::SupportTickets>().fetchTickets(),
                                    QStringLiteral("ticket fetch"));
            } else {
                core::startDetached(fetchIgnoringFailure(graph.config(), token), QStringLiteral("user fetch"));
            }
        }

        QTRY_VERIFY_WITH_TIMEOUT(!storedToken().has_value(), 15000);
        // The token can be gone before all requests have reached the server. Waiting for the full
        // count makes sure that the late refusals are part of the test.
        QTRY_VERIFY_WITH_TIMEOUT(m_env->server().requests("GET", "/api/user").size()
                                     == std::size_t(kInFlight - (refusedVersionAmongThem ? 1 : 0)),
                                 15000);
        const QString last = QLatin1String(refusedVersionAmongThem ? ui::routes::kUpdate : ui::routes::kSignIn);
        QTRY_COMPARE(navigator.currentRoute(), last);
        // Time for a second logout or a late change of route to happen before the counts are
        // taken.
        QTest::qWait(300);
        QCOMPARE(m_env->server().requests("POST", "/api/logout").size(), std::size_t(1));
        // Counts every visit recorded, not just the final route, so a sign-in screen shown twice
        // fails even when the update screen ends on top.
        QCOMPARE(routesShown.count(QLatin1String(ui::routes::kSignIn)), 1);
        QCOMPARE(navigator.currentRoute(), last);
        // A depth of one means that nothing of the old session is left to go back to.
        QCOMPARE(navigator.depth(), 1);
        QCOMPARE(graph.read<startup::AppVersionService>().isShowing(), refusedVersionAmongThem);
        QVERIFY(!graph.read<account::SessionService>().isLoggingOut());
    }

    void aRevokedDeviceShowsTheBackendsMessage()
    {
        ui::NoticeService &notices = m_env->graph().read<ui::NoticeService>();
        // Unlike the plain "Unauthenticated.", which is replaced by the general text about an
        // expired session, this message must reach the user word for word.
        m_env->server().pin("GET", "/api/user",
                            {.status = 401, .body = R"({"message":"This device was Revoked by the account owner."})"});

        await(fetchIgnoringFailure(m_env->graph().config(), storedToken().value_or(QString())));

        QTRY_COMPARE(notices.noticeMessage(), QStringLiteral("This device was Revoked by the account owner."));
        QCOMPARE(notices.noticeTitle(), QStringLiteral("Signed Out"));
    }

    void a401ForAnOlderTokenDoesNothing()
    {
        m_env->server().pin("GET", "/api/user", {.status = 401, .body = R"({"message":"Unauthenticated."})"});
        const std::optional<QString> current = storedToken();

        // The refused token differs from the stored one, so the 401 says nothing about the current
        // session and must not end it.
        await(fetchIgnoringFailure(m_env->graph().config(), QStringLiteral("an-earlier-token")));
        // Nothing can be polled for when nothing should happen, so a wrongly started logout gets
        // time to show itself.
        QTest::qWait(200);

        QCOMPARE(storedToken(), current);
        QVERIFY(m_env->server().requests("POST", "/api/logout").empty());
        QVERIFY(!m_env->graph().read<account::SessionService>().isLoggingOut());
    }

    void signOutLeavesNoPerUserContainerOrSelectionKey()
    {
        core::StateGraph &graph = m_env->graph();
        storage::PreferencesStore *preferences = await(storage::PreferencesStore::open());
        // Values are written for the selection keys so that their absence later proves a removal.
        // The consent is the counterpart: it is not tied to the user and must survive.
        await(preferences->setInt(QStringLiteral("last_server_index"), 2));
        await(preferences->setInt(QStringLiteral("last_sub_server_index"), 1));
        await(preferences->setBool(QStringLiteral("is_fastest_selected"), false));
        await(preferences->setBool(QStringLiteral("is_dedicated_selected"), true));
        await(preferences->setBool(QStringLiteral("user_consent"), true));
        await(servers::homeProvider(graph).fetchServers());
        profile::ProfileController &profile = profile::profileProvider(graph);
        // The ready flag is read only after the build has ended; checked earlier, it might not be
        // up yet.
        await(profile.whenBuilt());
        QVERIFY(graph.read<profile::ProfileReady>().value());
        graph.read<settings::FeedbackForm>().setMessage(QStringLiteral("half-typed"));
        await(graph.read<settings::SupportTickets>().fetchTickets());
        await(graph.read<account::AccountDevices>().loadDevices());
        // Shows that the containers really held data; without this the checks after the logout
        // could pass on an empty start.
        QCOMPARE(graph.read<settings::SupportTickets>().tickets().size(), 1);

        await(graph.read<account::SessionService>().logout());

        QVERIFY(!storedToken().has_value());
        QVERIFY(!graph.contains<servers::HomeController>());
        QVERIFY(!graph.contains<servers::HomeRepository>());
        // The profile stays, emptied, so that it is never built (and made ready) again this run.
        QCOMPARE(&profile::profileProvider(graph), &profile);
        QVERIFY(!profile.hasUserData());
        QVERIFY(!graph.contains<account::AccountDevices>());
        QVERIFY(!graph.contains<settings::SupportTickets>());
        QVERIFY(!graph.contains<settings::FeedbackForm>());
        QVERIFY(!graph.read<profile::ProfileReady>().value());
        for (const char *key : {"last_server_index", "last_sub_server_index", "is_fastest_selected",
                                "is_dedicated_selected", "user_data", "user_data_fetched_at", "email", "user_id"}) {
            // The key is passed as the failure message, since the loop would otherwise not tell
            // which one was left behind.
            QVERIFY2(!preferences->contains(QLatin1String(key)), key);
        }
        QCOMPARE(preferences->getBool(QStringLiteral("user_consent")), std::optional<bool>(true));
        // Compared with a default-built state, so any field kept from the old user fails the test,
        // not only the sign-in flag.
        QCOMPARE(account::authProvider(graph).state(), account::AuthState{});
        // No message given: the sign-in screen without a notice; the server told once.
        QVERIFY(!graph.read<ui::NoticeService>().noticeVisible());
        // Retried because the logout call may finish before its request has reached the server.
        QTRY_COMPARE(m_env->server().requests("POST", "/api/logout").size(), std::size_t(1));
    }

    void requestLogoutEndsTheSessionWithItsMessage()
    {
        // Returns nothing to wait for, so the results are polled. Unlike a plain logout, it brings
        // a notice even though no text is passed.
        m_env->graph().read<account::SessionService>().requestLogout();

        QTRY_VERIFY(!storedToken().has_value());
        QTRY_COMPARE(m_env->graph().read<ui::NoticeService>().noticeMessage(),
                     QStringLiteral("Your session has ended. Please log in again."));
    }

    // A user answer that arrives after the session ended belongs to no one: nothing of it is
    // stored, whoever signed in meanwhile, and the profile does not show it.
    void aUserAnswerArrivingAfterSignOutLeavesNothing_data()
    {
        QTest::addColumn<bool>("fromSplash"); // the splash screen's fetch, else the profile's build
        QTest::addColumn<bool>("endedBy401"); // a rejected token ends the session, else the side menu
        QTest::newRow("profile build, side menu") << false << false;
        QTest::newRow("profile build, rejected token") << false << true;
        QTest::newRow("splash fetch, side menu") << true << false;
        QTest::newRow("splash fetch, rejected token") << true << true;
    }

    void aUserAnswerArrivingAfterSignOutLeavesNothing()
    {
        QFETCH(bool, fromSplash);
        QFETCH(bool, endedBy401);
        core::StateGraph &graph = m_env->graph();
        // Capturing starts before the fetch, because in the splash rows a log line is the only
        // sign that the late answer was handled.
        testsupport::LogCapture log;
        // The delay keeps the first user's answer back while the session ends and the second login
        // completes. The app token in it is the trace to look for in the store afterwards.
        m_env->server().pin("GET", "/api/user",
                            {.status = 200,
                             .body = R"({"user":{"id":1,"name":"First","app_account_token":"first-app"}})",
                             .delay = 1500ms});
        if (fromSplash) {
            startup::defaultSplashSteps(graph).startUserFetch(storedToken().value_or(QString()));
        } else {
            // Asking for the provider is what starts the profile's build and with it the user
            // request; the reference itself is not needed.
            static_cast<void>(profile::profileProvider(graph));
        }
        // The request has to be on the server before the session ends. Otherwise it might never be
        // sent, and no late answer would be tested.
        QTRY_COMPARE(m_env->server().requests("GET", "/api/user").size(), std::size_t(1));

        endSession(endedBy401);
        // The next account signs in before the held answer arrives; its answer has no app token.
        m_env->server().queue(
            "POST", "/api/login",
            devbackend::CannedResponse::json(200, R"({"status":true,"access_token":")"
                                                      + testsupport::BackendFixture::accessToken().toStdString()
                                                      + R"(","user":{"id":2,"slug":"second"}})"));
        account::AuthController &auth = account::authProvider(graph);
        await(auth.login(QStringLiteral("second@zembrelvpn.test"), QStringLiteral("long-enough-1")));
        QVERIFY2(auth.state().isAuthenticated, qPrintable(auth.state().toString()));
        // The held answer must have arrived and been dealt with before the stores are checked, or
        // the test would pass too early. The splash fetch shows its end in the log, the profile in
        // its loading flag.
        if (fromSplash) {
            QTRY_VERIFY_WITH_TIMEOUT(log.lines().join(QLatin1Char('\n')).contains(QLatin1String("on Splash")), 5000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!profile::profileProvider(graph).isLoading(), 5000);
        }
        QTest::qWait(200); // the secure store answers a write on its own time

        storage::PreferencesStore *preferences = await(storage::PreferencesStore::open());
        QVERIFY(!preferences->contains(QStringLiteral("user_data")));
        QVERIFY(!preferences->contains(QStringLiteral("user_data_fetched_at")));
        QCOMPARE(await(m_env->secureStorage().getAppAccountToken()), std::optional<QString>());
        // The second login's token must still be there: dropping the late answer must not touch
        // the new session.
        QCOMPARE(storedToken(), std::optional<QString>(testsupport::BackendFixture::accessToken()));
        QVERIFY(!graph.read<profile::ProfileReady>().value());
        // Left out for the splash rows, where asking for the provider would itself build a profile
        // and fetch the user.
        if (!fromSplash) {
            QVERIFY(!profile::profileProvider(graph).hasUserData());
        }
    }

    // The profile outlives a sign-out: emptied and never built again, so the ready flag that
    // auto-connect waits for stays down until the next start, while the next account's data
    // still arrives.
    void theProfileOutlivesSignOutAndIsReadyOncePerRun()
    {
        core::StateGraph &graph = m_env->graph();
        profile::ProfileController &profile = profile::profileProvider(graph);
        await(profile.whenBuilt());
        profile::ProfileReady &ready = graph.read<profile::ProfileReady>();
        QVERIFY(ready.value());
        QVERIFY(profile.hasUserData());
        // Watches from here, when the flag is already up, so the build's own change is not
        // counted.
        QSignalSpy readyChanges(&ready, &profile::ProfileReady::changed);

        await(graph.read<account::SessionService>().logout());
        // Compares addresses: it must be the very same object, not a new one with equal contents.
        QCOMPARE(&profile::profileProvider(graph), &profile);
        QVERIFY(!profile.hasUserData());
        QVERIFY(!ready.value());

        signIn();
        // The helper signIn only logs in; this call is what brings the new user's data to the
        // existing profile.
        account::SignInCompletion::fromGraph(graph).refreshProfile();
        QTRY_VERIFY(profile.hasUserData());
        QTRY_VERIFY(!profile.isLoading());
        QCOMPARE(&profile::profileProvider(graph), &profile);
        QVERIFY(!ready.value());
        QCOMPARE(readyChanges.count(), 1); // the sign-out's
    }

private:
    // The side menu's logout, or a 401 for the stored token on another request.
    void endSession(bool byRejectedToken)
    {
        core::StateGraph &graph = m_env->graph();
        if (!byRejectedToken) {
            await(graph.read<account::SessionService>().logout());
            return;
        }
        // Uses the tickets path because the user path is taken by the test's held answer, and its
        // pin must stay in place.
        m_env->server().pin("GET", "/api/tickets", {.status = 401, .body = R"({"message":"Unauthenticated."})"});
        core::startDetached(graph.read<settings::SupportTickets>().fetchTickets(), QStringLiteral("ticket fetch"));
        QTRY_VERIFY(!storedToken().has_value());
        // Waits for the logout to finish completely, so that the login following in the test does
        // not overlap with it. By default a failed check here returns from this helper only; the
        // test records the failure and goes on.
        QTRY_VERIFY(!graph.read<account::SessionService>().isLoggingOut());
    }

    void signIn()
    {
        account::AuthController &auth = account::authProvider(m_env->graph());
        await(auth.login(kDemoEmail, kDemoPassword));
        QVERIFY2(auth.state().isAuthenticated, qPrintable(auth.state().toString()));
        // Forgets the requests made while signing in, so that the tests can compare exact counts.
        m_env->server().clearRequests();
    }

    // Reads the secure store on every call instead of keeping a copy, which is what lets the
    // retried checks notice when the token goes.
    std::optional<QString> storedToken() const { return await(m_env->secureStorage().getAccessToken()); }

    // One folder serves all tests and is declared before the environment, so it is removed only
    // after the environment has gone.
    QTemporaryDir m_profile;
    std::unique_ptr<testsupport::AppTestEnv> m_env;
};

QTEST_MAIN(SessionServiceTest)
#include "tst_session_service.moc"
