/*
 * Tests the profile controller against a local test server that can be told what to answer. Before
 * each test the environment is rebuilt, the cached profile is removed and an access token is
 * saved, so a test that needs a cache or a special answer sets it up before asking for the
 * controller. Asking the provider for the controller and awaiting whenBuilt() runs the first
 * fetch. Results are then checked in the controller's state, the preferences, the secure storage,
 * the log or the server's record of requests.
 */
#include "app/profile/profile_controller.h"
#include "app/profile/profile_ready.h"
#include "app/profile/user_data.h"
#include "app/storage/preferences_store.h"
#include "support/app_test_env.h"
#include "support/log_capture.h"

#include <QDateTime>
#include <QTest>

using testsupport::await;

// The profile container against the local backend: cache, freshness, refresh and clearing.
class ProfileControllerTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_profile.isValid()); }

    void init()
    {
        // The profile folder outlives each environment, so preferences written by one test would
        // still be there for the next. Removing both keys makes every test start with neither a
        // cached user nor a fetch time.
        m_env = std::make_unique<testsupport::AppTestEnv>(m_profile.path());
        m_preferences = await(storage::PreferencesStore::open());
        await(m_preferences->remove(QStringLiteral("user_data")));
        await(m_preferences->remove(QStringLiteral("user_data_fetched_at")));
        await(m_env->secureStorage().saveTokens(testsupport::BackendFixture::accessToken(), QString()));
    }

    void cleanup() { m_env.reset(); }

    void theBuildFetchesStoresStrippedAndRaisesReady()
    {
        // The answer is pinned before the controller exists, because building it already sends the
        // request.
        m_env->server().pin("GET", "/api/user",
                            devbackend::CannedResponse::json(
                                200, R"({"user":{"id":7,"name":"Ada","email":"a@x.test","appAccountToken":"app-7",)"
                                     R"("token":"t","nested":{"password":"p","keep":1}}})"));
        profile::ProfileController &controller = profile::profileProvider(m_env->graph());
        await(controller.whenBuilt());

        QVERIFY(m_env->graph().read<profile::ProfileReady>().value());
        QCOMPARE(controller.state().userData->value(QStringLiteral("name")).toString(), QStringLiteral("Ada"));
        // State keeps the server's answer whole, token included; only the copy written to
        // preferences is stripped.
        QCOMPARE(controller.state().userData->value(QStringLiteral("token")).toString(), QStringLiteral("t"));
        const QString stored = m_preferences->getString(QStringLiteral("user_data")).value_or(QString());
        QVERIFY(stored.contains(QLatin1String("\"keep\":1")));
        // The quotes around token limit that entry to the key itself. In the nested object the
        // password goes while its neighbour "keep" stays, so stripping reaches below the top level
        // without dropping the whole object.
        for (const char *secret : {"password", "\"token\"", "appAccountToken", "app-7"}) {
            QVERIFY2(!stored.contains(QLatin1String(secret)), secret);
        }
        QCOMPARE(await(m_env->secureStorage().getAppAccountToken()), QStringLiteral("app-7"));
        QVERIFY(m_preferences->getInt(QStringLiteral("user_data_fetched_at")).has_value());
        QVERIFY(!controller.state().isLoading);
    }

    void aFreshFetchIsNotRepeatedUnlessForced()
    {
        profile::ProfileController &controller = profile::profileProvider(m_env->graph());
        await(controller.whenBuilt());
        QCOMPARE(m_env->server().requests("GET", "/api/user").size(), std::size_t(1));

        // The build's fetch counts as the first request. An unforced refresh right after it leaves
        // the count at 1, and only the forced one raises it to 2.
        await(controller.refreshUserData());
        QCOMPARE(m_env->server().requests("GET", "/api/user").size(), std::size_t(1));
        await(controller.refreshUserData(true));
        QCOMPARE(m_env->server().requests("GET", "/api/user").size(), std::size_t(2));
    }

    void aRejectedFetchKeepsTheCachedUser()
    {
        // Seeded before the build, since the cached user has to be there when the controller
        // loads.
        await(m_preferences->setString(QStringLiteral("user_data"), QStringLiteral(R"({"name":"Cached"})")));
        m_env->server().pin("GET", "/api/user", {.status = 401, .body = R"({"message":"Unauthenticated."})"});
        testsupport::LogCapture log;

        profile::ProfileController &controller = profile::profileProvider(m_env->graph());
        await(controller.whenBuilt());

        QCOMPARE(controller.state().userData->value(QStringLiteral("name")).toString(), QStringLiteral("Cached"));
        QVERIFY(!controller.state().isLoading);
        QVERIFY(log.lines().contains(QStringLiteral("Error refreshing user data: Exception: 401 Unauthenticated")));
        QVERIFY(m_env->graph().read<profile::ProfileReady>().value());
    }

    void anUnreadableCacheIsSkipped()
    {
        await(m_preferences->setString(QStringLiteral("user_data"), QStringLiteral("{not json")));
        // The fetch fails as well, so no user from the server can hide what became of the broken
        // cache entry.
        m_env->server().pin("GET", "/api/user", {.status = 500, .body = "{}"});
        testsupport::LogCapture log;

        profile::ProfileController &controller = profile::profileProvider(m_env->graph());
        await(controller.whenBuilt());

        QVERIFY(!controller.state().userData);
        QVERIFY(std::any_of(log.lines().begin(), log.lines().end(), [](const QString &line) {
            return line.startsWith(QLatin1String("Error parsing user data: "));
        }));
        // A refresh absorbs its own failure, so the profile still counts as loaded once.
        QVERIFY(m_env->graph().read<profile::ProfileReady>().value());
    }

    void clearingForgetsTheUserAndTheNextRefreshFetches()
    {
        profile::ProfileController &controller = profile::profileProvider(m_env->graph());
        await(controller.whenBuilt());
        QVERIFY(controller.state().userData);

        await(controller.clearProfileData());

        QVERIFY(!controller.state().userData);
        QVERIFY(!m_preferences->contains(QStringLiteral("user_data")));
        QVERIFY(!m_preferences->contains(QStringLiteral("user_data_fetched_at")));
        QVERIFY(!await(m_env->secureStorage().getAccessToken()));
        // Clearing removed the access token too, so the session is restored first. The refresh is
        // not forced: it fetches because the recorded fetch time is gone, which brings the count
        // to 2 with the build's request.
        await(m_env->secureStorage().saveTokens(testsupport::BackendFixture::accessToken(), QString()));
        await(controller.refreshUserData());
        QCOMPARE(m_env->server().requests("GET", "/api/user").size(), std::size_t(2));
    }

private:
    QTemporaryDir m_profile;
    std::unique_ptr<testsupport::AppTestEnv> m_env;
    // Not deleted here; init() obtains it again after each new environment.
    storage::PreferencesStore *m_preferences = nullptr;
};

QTEST_MAIN(ProfileControllerTest)
#include "tst_profile_controller.moc"
