#include "account/app_test_env.h"
#include "app/account/auth_controller.h"
#include "app/account/devices_card_model.h"
#include "app/account/session_service.h"
#include "app/backend/gate_handlers.h"
#include "app/backend/http_client_scope.h"
#include "app/profile/profile_controller.h"
#include "app/profile/profile_ready.h"
#include "app/profile/user_data.h"
#include "app/servers/home_controller.h"
#include "app/servers/home_repository.h"
#include "app/settings/feedback_form.h"
#include "app/settings/support_tickets.h"
#include "app/shell/detached_task.h"
#include "app/shell/notice_service.h"
#include "app/storage/preferences_store.h"
#include "devbackend/account_data.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using testsupport::await;

namespace {

const QString kDemoEmail = QString::fromLatin1(devbackend::kDemoEmail.data(), devbackend::kDemoEmail.size());
const QString kDemoPassword = QString::fromLatin1(devbackend::kDemoPassword.data(), devbackend::kDemoPassword.size());

QCoro::Task<> fetchIgnoringFailure(QString token)
{
    try {
        co_await profile::fetchUser(std::move(token));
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
        backend::enterGatedHttpClientScope();
        account::SessionService::installGateTargets();
    }

    void init()
    {
        m_env = std::make_unique<testsupport::AppTestEnv>(m_profile.path());
        backend::registerGateHandlers(m_env->graph());
        signIn();
    }

    void cleanup() { m_env.reset(); }

    void threeSimultaneous401sEndTheSessionOnce()
    {
        shell::NoticeService &notices = m_env->graph().read<shell::NoticeService>();
        QSignalSpy shown(&notices, &shell::NoticeService::noticeShown);
        m_env->server().pin("GET", "/api/user", {.status = 401, .body = R"({"message":"Unauthenticated."})"});
        const QString token = storedToken().value_or(QString());

        for (int i = 0; i < 3; ++i) {
            shell::startDetached(fetchIgnoringFailure(token), QStringLiteral("user fetch"));
        }

        QTRY_VERIFY(!storedToken().has_value());
        QTRY_COMPARE(shown.count(), 1);
        QTest::qWait(200);
        QCOMPARE(shown.count(), 1);
        QCOMPARE(m_env->server().requests("POST", "/api/logout").size(), std::size_t(1));
        QCOMPARE(notices.noticeTitle(), QStringLiteral("Signed Out"));
        QCOMPARE(notices.noticeMessage(), QStringLiteral("Your session has expired. Please log in again."));
        QVERIFY(!m_env->graph().read<account::SessionService>().isLoggingOut());
    }

    void aRevokedDeviceShowsTheBackendsMessage()
    {
        shell::NoticeService &notices = m_env->graph().read<shell::NoticeService>();
        m_env->server().pin("GET", "/api/user",
                            {.status = 401, .body = R"({"message":"This device was Revoked by the account owner."})"});

        await(fetchIgnoringFailure(storedToken().value_or(QString())));

        QTRY_COMPARE(notices.noticeMessage(), QStringLiteral("This device was Revoked by the account owner."));
        QCOMPARE(notices.noticeTitle(), QStringLiteral("Signed Out"));
    }

    void a401ForAnOlderTokenDoesNothing()
    {
        m_env->server().pin("GET", "/api/user", {.status = 401, .body = R"({"message":"Unauthenticated."})"});
        const std::optional<QString> current = storedToken();

        await(fetchIgnoringFailure(QStringLiteral("an-earlier-token")));
        QTest::qWait(200);

        QCOMPARE(storedToken(), current);
        QVERIFY(m_env->server().requests("POST", "/api/logout").empty());
        QVERIFY(!m_env->graph().read<account::SessionService>().isLoggingOut());
    }

    void signOutLeavesNoPerUserContainerOrSelectionKey()
    {
        shell::StateGraph &graph = m_env->graph();
        storage::PreferencesStore *preferences = await(storage::PreferencesStore::open());
        await(preferences->setInt(QStringLiteral("last_server_index"), 2));
        await(preferences->setInt(QStringLiteral("last_sub_server_index"), 1));
        await(preferences->setBool(QStringLiteral("is_fastest_selected"), false));
        await(preferences->setBool(QStringLiteral("is_dedicated_selected"), true));
        await(preferences->setBool(QStringLiteral("user_consent"), true));
        await(servers::homeProvider(graph).fetchServers());
        profile::ProfileController &profile = profile::profileProvider(graph);
        await(profile.whenBuilt());
        QVERIFY(graph.read<profile::ProfileReady>().value());
        graph.read<settings::FeedbackForm>().setMessage(QStringLiteral("half-typed"));
        await(graph.read<settings::SupportTickets>().fetchTickets());
        await(graph.read<account::DevicesCardModel>().loadDevices());
        QCOMPARE(graph.read<settings::SupportTickets>().tickets().size(), 1);

        await(graph.read<account::SessionService>().logout());

        QVERIFY(!storedToken().has_value());
        QVERIFY(!graph.contains<servers::HomeController>());
        QVERIFY(!graph.contains<servers::HomeRepository>());
        QVERIFY(!graph.contains<profile::ProfileController>());
        QVERIFY(!graph.contains<account::DevicesCardModel>());
        QVERIFY(!graph.contains<settings::SupportTickets>());
        QVERIFY(!graph.contains<settings::FeedbackForm>());
        QVERIFY(!graph.read<profile::ProfileReady>().value());
        for (const char *key : {"last_server_index", "last_sub_server_index", "is_fastest_selected",
                                "is_dedicated_selected", "user_data", "user_data_fetched_at", "email", "user_id"}) {
            QVERIFY2(!preferences->contains(QLatin1String(key)), key);
        }
        QCOMPARE(preferences->getBool(QStringLiteral("user_consent")), std::optional<bool>(true));
        QCOMPARE(account::authProvider(graph).state(), account::AuthState{});
        // No message given: the sign-in screen without a notice; the server told once.
        QVERIFY(!graph.read<shell::NoticeService>().noticeVisible());
        QTRY_COMPARE(m_env->server().requests("POST", "/api/logout").size(), std::size_t(1));
    }

    void requestLogoutEndsTheSessionWithItsMessage()
    {
        m_env->graph().read<account::SessionService>().requestLogout();

        QTRY_VERIFY(!storedToken().has_value());
        QTRY_COMPARE(m_env->graph().read<shell::NoticeService>().noticeMessage(),
                     QStringLiteral("Your session has ended. Please log in again."));
    }

private:
    void signIn()
    {
        account::AuthController &auth = account::authProvider(m_env->graph());
        await(auth.login(kDemoEmail, kDemoPassword));
        QVERIFY2(auth.state().isAuthenticated, qPrintable(auth.state().toString()));
        m_env->server().clearRequests();
    }

    std::optional<QString> storedToken() const { return await(m_env->secureStorage().getAccessToken()); }

    QTemporaryDir m_profile;
    std::unique_ptr<testsupport::AppTestEnv> m_env;
};

QTEST_MAIN(SessionServiceTest)
#include "tst_session_service.moc"
