/*
 * Tests how version strings are compared, how an answer from the version-check endpoint becomes a
 * decision, and how the forced-update service acts on a refusal. initTestCase installs the gate
 * target once; init then gives each test its own environment with a local backend, and cleanup
 * drops it. A test sets canned answers first, then awaits the code under test and checks the
 * decision, the recorded requests or the arguments handed to showUpdateScreen. The tests that
 * build their own service pass lambdas for the tunnel steps, while the last test goes through the
 * HTTP client and the graph's service.
 */
#include "app/backend/backend_api.h"
#include "app/backend/gates.h"
#include "app/backend/http_client.h"
#include "app/core/detached_task.h"
#include "app/startup/app_version_check.h"
#include "app/startup/app_version_service.h"
#include "engine/async.h"
#include "support/app_test_env.h"

#include <QTest>

using namespace std::chrono_literals;
using testsupport::await;

namespace {

// Plays a slow tunnel step. QCoro tasks start running when called, so the count goes up before the
// first suspension and a step counts from the moment it is started. The counter must outlive the
// task.
QCoro::Task<> delayed(std::chrono::milliseconds duration, int *calls)
{
    ++*calls;
    co_await engine::sleep(duration);
}

} // namespace

// The version comparison, the version check against the local backend, and the forced update.
class AppVersionTest final : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once, before the first init, and runs no test function if it fails.
    void initTestCase()
    {
        QVERIFY(m_profile.isValid());
        startup::AppVersionService::installGateTarget();
    }

    void init()
    {
        // A new environment for each test keeps canned answers and recorded requests from leaking
        // into the next one; only the profile directory is shared.
        m_env = std::make_unique<testsupport::AppTestEnv>(m_profile.path());
        // Every fixture's backend is on this computer, so the first one's settings serve for all.
        backend::enterGatedHttpClientScope(m_env->graph().config());
        // The handlers are given this test's graph, so they have to be registered again whenever
        // the environment is replaced.
        backend::registerGateHandlers(m_env->graph());
        // A check's outcome can outlive the call, as aFailedCheckIsNotRepeated shows, so without
        // this reset a test could get an earlier test's outcome and send no request.
        startup::resetVersionCheckCache();
    }

    void cleanup() { m_env.reset(); }

    void comparesVersions_data()
    {
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("app");
        QTest::addColumn<bool>("available");
        QTest::newRow("patch above") << "1.2.10"
                                     << "1.2.7" << true;
        QTest::newRow("trailing zero") << "1.2.7.0"
                                       << "1.2.7" << false;
        QTest::newRow("leading v") << "v1.2.7"
                                   << "1.2.7" << false;
        QTest::newRow("pre-release of a minor above") << "1.3-beta"
                                                      << "1.2.7" << true;
        QTest::newRow("empty") << ""
                               << "1.2.7" << false;
        QTest::newRow("older") << "1.2.6"
                               << "1.2.7" << false;
        QTest::newRow("longer and above") << "1.2.7.1"
                                          << "1.2.7" << true;
        QTest::newRow("piece beyond 64 bits counts as 0") << "1.99999999999999999999999"
                                                          << "1.2.7" << false;
        QTest::newRow("major above") << "2"
                                     << "1.9.9" << true;
    }

    void comparesVersions()
    {
        QFETCH(QString, latest);
        QFETCH(QString, app);
        QFETCH(bool, available);
        QCOMPARE(startup::isUpdateAvailable(latest, app), available);
    }

    // A decision is expected when an update is offered or forced, and none when the app is current
    // or the server fails. An UNKNOWN status forces the update even though force_update is false.
    // The text "true" is not taken as the boolean, so with an equal latest version nothing is
    // decided. A 426 forces the update whatever its body holds.
    void decidesFromTheAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QVariant>("forced"); // invalid: no decision
        QTest::addColumn<QString>("latest");
        const QByteArray current = R"({"data":{"version_check":{"force_update":false,"latest_version":"1.2.7"}}})";
        QTest::newRow("current") << 200 << current << QVariant() << "";
        QTest::newRow("newer offered")
            << 200 << QByteArray(R"({"data":{"version_check":{"force_update":false,"latest_version":"1.3.0"}}})")
            << QVariant(false) << "1.3.0";
        QTest::newRow("status unknown in capitals")
            << 200 << QByteArray(R"({"data":{"version_check":{"status":"UNKNOWN","force_update":false}}})")
            << QVariant(true) << "";
        QTest::newRow("force flag as text")
            << 200 << QByteArray(R"({"data":{"version_check":{"force_update":"true","latest_version":"1.2.7"}}})")
            << QVariant() << "";
        QTest::newRow("426 with an empty body") << 426 << QByteArray() << QVariant(true) << "";
        QTest::newRow("426 with a body") << 426
                                         << QByteArray(R"({"data":{"version_check":{"latest_version":"2.0.0"}}})")
                                         << QVariant(true) << "2.0.0";
        QTest::newRow("server error") << 500 << QByteArray(R"({"message":"down"})") << QVariant() << "";
    }

    void decidesFromTheAnswer()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QVariant, forced);
        QFETCH(QString, latest);
        m_env->server().queue("POST", "/api/app/version-check",
                              devbackend::CannedResponse::json(status, body.toStdString()));

        const std::optional<QVariantMap> decision = await(startup::checkForceUpdate(m_env->graph().config()));

        // An invalid variant in the forced column means that no decision may come back; the latest
        // column is then not looked at.
        QCOMPARE(decision.has_value(), forced.isValid());
        if (decision) {
            QCOMPARE(decision->value(QStringLiteral("forceUpdate")), forced);
            QCOMPARE(decision->value(QStringLiteral("latestVersion")).toString(), latest);
        }
    }

    void theEmpty426ShowsTheDefaultMessage()
    {
        m_env->server().queue("POST", "/api/app/version-check", devbackend::CannedResponse::json(426, ""));
        const std::optional<QVariantMap> decision = await(startup::checkForceUpdate(m_env->graph().config()));
        QVERIFY(decision);
        QCOMPARE(decision->value(QStringLiteral("message")).toString(),
                 QStringLiteral("This app version is no longer supported. Please update the app."));
        QCOMPARE(decision->value(QStringLiteral("latestVersion")).toString(), QString());
    }

    // Both checks end without a decision, yet the server sees a single POST: the failure is
    // remembered, and the second call does not go to the network.
    void aFailedCheckIsNotRepeated()
    {
        m_env->server().pin("POST", "/api/app/version-check", devbackend::CannedResponse::json(503, "{}"));
        QVERIFY(!await(startup::checkForceUpdate(m_env->graph().config())));
        QVERIFY(!await(startup::checkForceUpdate(m_env->graph().config())));
        QCOMPARE(m_env->server().requests("POST", "/api/app/version-check").size(), std::size_t(1));
    }

    void twoRefusalsGiveOneCleanupAndOneUpdate()
    {
        // The counters and the list are captured by reference, so they are declared before the
        // service and outlive it.
        int disconnects = 0;
        int cleanups = 0;
        QList<QVariantMap> shown;
        startup::AppVersionService service({
            .vpnActive = [] { return true; },
            .disconnectVpn = [&disconnects] { return delayed(50ms, &disconnects); },
            .cleanupTunnel = [&cleanups] { return delayed(50ms, &cleanups); },
            .showUpdateScreen = [&shown](QVariantMap arguments) { shown.append(arguments); },
            .timings = {.vpnDisconnectLimit = 1s, .tunnelCleanupLimit = 1s},
        });
        m_env->server().pin("POST", "/api/app/version-check", devbackend::CannedResponse::json(426, ""));
        const backend::UnsupportedVersionError details(QStringLiteral("Please update."), QStringLiteral("1.9.0"),
                                                       QStringLiteral("https://example.test/get"));

        // Both refusals are started before the event loop turns again, so the second arrives while
        // the first is still busy with its 50 ms steps.
        core::startDetached(service.showForcedUpdate(details), QStringLiteral("first refusal"));
        core::startDetached(service.showForcedUpdate(details), QStringLiteral("second refusal"));

        QTRY_COMPARE(shown.size(), 1);
        // The two steps take about 100 ms together. Waiting 150 ms more gives a second, unwanted
        // run time to show its screen and raise the counters.
        QTest::qWait(150);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(disconnects, 1);
        QCOMPARE(cleanups, 1);
        QVERIFY(service.isShowing());
        // The fresh check named nothing, so the refusal's own details fill the screen.
        QCOMPARE(shown.first().value(QStringLiteral("latestVersion")).toString(), QStringLiteral("1.9.0"));
        QCOMPARE(shown.first().value(QStringLiteral("downloadUrl")).toString(),
                 QStringLiteral("https://example.test/get"));
        QCOMPARE(shown.first().value(QStringLiteral("forced")).toBool(), true);
    }

    // Each step would sleep for 10 s but is limited to 100 ms, so the screen is due after roughly
    // 200 ms plus the check. The 3 s limit on the await fails the test if either step is waited
    // out. No details are passed and the 426 is empty, hence no downloadUrl key and the default
    // message.
    void aTunnelThatWillNotStopDoesNotHoldTheUpdateBack()
    {
        QList<QVariantMap> shown;
        startup::AppVersionService service({
            .vpnActive = [] { return true; },
            .disconnectVpn = [] { return engine::sleep(10s); },
            .cleanupTunnel = [] { return engine::sleep(10s); },
            .showUpdateScreen = [&shown](QVariantMap arguments) { shown.append(arguments); },
            .timings = {.vpnDisconnectLimit = 100ms, .tunnelCleanupLimit = 100ms},
        });
        m_env->server().pin("POST", "/api/app/version-check", devbackend::CannedResponse::json(426, ""));

        await(service.showForcedUpdate(), 3s);

        QCOMPARE(shown.size(), 1);
        QVERIFY(!shown.first().contains(QStringLiteral("downloadUrl")));
        QCOMPARE(shown.first().value(QStringLiteral("message")).toString(),
                 QStringLiteral("This app version is no longer supported. Please update the app."));
    }

    void a426AnswerReachesTheServiceThroughTheGate()
    {
        m_env->server().pin("GET", "/api/user", devbackend::CannedResponse::json(426, ""));
        m_env->server().pin("POST", "/api/app/version-check", devbackend::CannedResponse::json(426, ""));
        const backend::HttpResponse response =
            await(backend::http::get(m_env->backend().url(QStringLiteral("/api/user")),
                                     backend::authHeaders(m_env->graph().config(), QStringLiteral("t"))));
        QCOMPARE(response.statusCode, 426);
        // The caller gets its 426 like any other response, and the service may start showing only
        // later, so this polls instead of checking once.
        QTRY_VERIFY(m_env->graph().read<startup::AppVersionService>().isShowing());
    }

private:
    // Declared before m_env, so the directory is removed only after the environment that uses it
    // is gone.
    QTemporaryDir m_profile;
    std::unique_ptr<testsupport::AppTestEnv> m_env;
};

QTEST_MAIN(AppVersionTest)
#include "tst_app_version.moc"
