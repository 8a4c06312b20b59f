/*
 * Signs in, signs up and resets passwords through AuthController, and once through two
 * SignInViewModels, then compares the published state, the stored tokens, the preferences and the
 * requests that a local backend recorded. Before a test, init() builds a new AppTestEnv and
 * useController() ties a service and a controller to it; cleanup() takes them down in reverse. A
 * test that needs a special answer queues or pins it on the backend before it starts the
 * operation. The tests about taking turns pair a short request limit with a much longer pinned
 * delay, so the limit ends the request.
 */
#include "app/account/auth_controller.h"
#include "app/account/auth_service.h"
#include "app/account/sign_in_view_model.h"
#include "app/core/detached_task.h"
#include "app/profile/sign_in_answer.h"
#include "app/storage/preferences_store.h"
#include "app/ui/navigator.h"
#include "app/ui/routes.h"
#include "devbackend/account_data.h"
#include "support/app_test_env.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using testsupport::await;

namespace {

// The length is passed on with the data, so the conversion does not look for a terminating zero.
const QString kDemoEmail = QString::fromLatin1(devbackend::kDemoEmail.data(), devbackend::kDemoEmail.size());
const QString kDemoPassword = QString::fromLatin1(devbackend::kDemoPassword.data(), devbackend::kDemoPassword.size());

// A body that is not a JSON object comes back as an empty object, whose fields read as undefined,
// or as empty text through toString().
QJsonObject sentBody(const devbackend::RecordedRequest &request)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
}

// The account operations that take turns, each by its name in the data tables below.
const char *const kAccountRoutes[] = {"/api/login", "/api/signup", "/api/forgot-password", "/api/login/google"};

// The names stand in the same order as kAccountRoutes, so the index found in one picks the route
// from the other: "reset" is at index 2 and gives /api/forgot-password. An unknown name gives
// index -1, outside the array, so callers must pass one of these four. A new operation has to go
// into both lists at the same place.
const char *routeOf(const QString &operation)
{
    const QStringList names{"login", "signup", "reset", "google"};
    return kAccountRoutes[names.indexOf(operation)];
}

// Hands the controller's own task back without waiting for it, so the caller chooses between
// await() and startDetached(). A name other than the first three falls through to the Google
// sign-in.
QCoro::Task<> runOperation(account::AuthController &controller, const QString &operation)
{
    if (operation == QLatin1String("login")) {
        return controller.login(kDemoEmail, kDemoPassword);
    }
    if (operation == QLatin1String("signup")) {
        // Not the demo address: that one is already registered, and the sign-up would be refused
        // as taken.
        return controller.signup(QStringLiteral("turns@zembrelvpn.test"), QStringLiteral("Turns"),
                                 QStringLiteral("long-enough-1"));
    }
    if (operation == QLatin1String("reset")) {
        return controller.forgotPassword(kDemoEmail);
    }
    return controller.signInWithGoogle();
}

// A browser sign-in that the user finished at once.
QCoro::Task<std::optional<account::GoogleAuthCode>> authorizedAtOnce()
{
    // The coroutine returns without suspending, so the Google sign-in goes on to its backend
    // request with no browser and no user.
    co_return account::GoogleAuthCode{.code = QStringLiteral("code-1"),
                                      .codeVerifier = QString(64, QLatin1Char('v')),
                                      .redirectUri = QStringLiteral("http://127.0.0.1:8000/")};
}

} // namespace

// Sign-in, sign-up and password reset through AuthController against the local backend.
class AuthControllerTest final : public QObject {
    Q_OBJECT

private slots:
    // When this check fails, Qt Test runs none of the test functions, so no test starts without a
    // usable profile folder.
    void initTestCase() { QVERIFY(m_profile.isValid()); }

    void init()
    {
        // The environment comes first because serviceEnvironment() reads its graph and its
        // backend.
        m_env = std::make_unique<testsupport::AppTestEnv>(m_profile.path());
        useController(serviceEnvironment());
        m_catalogueReloads = 0;
        // The tests share one profile folder, and a successful sign-in stores tokens. Deleting
        // them here is what lets a later check for a missing access token mean that the tested
        // operation stored none.
        await(m_env->secureStorage().deleteTokens());
    }

    // The order matters: the controller reaches the service through a plain pointer, and both were
    // built from the environment's graph, so what is used goes after its user.
    void cleanup()
    {
        m_controller.reset();
        m_service.reset();
        m_env.reset();
    }

    void signsInWithTheDemoAccount()
    {
        await(m_controller->login(kDemoEmail, kDemoPassword));

        const account::AuthState &state = m_controller->state();
        QVERIFY2(state.isAuthenticated, qPrintable(state.toString()));
        QCOMPARE(state.authFlow, account::AuthFlow::Login);
        QCOMPARE(state.email, kDemoEmail);
        QVERIFY(!state.isLoading);
        // Counted by the callback that useController() installs. A login reloads the catalogue
        // once, while signsUp() expects no reload.
        QCOMPARE(m_catalogueReloads, 1);
        QCOMPARE(await(m_env->secureStorage().getAccessToken()), state.token);
        QVERIFY(await(m_env->secureStorage().getAppAccountToken()).has_value());
        storage::PreferencesStore *preferences = await(storage::PreferencesStore::open());
        QCOMPARE(preferences->getString(QStringLiteral("email")), kDemoEmail);
        QCOMPARE(preferences->getString(QStringLiteral("name")), QStringLiteral("demo"));
        // Compared with a filled optional, so a missing entry fails too: the login has to write
        // false and not just leave the key out.
        QCOMPARE(preferences->getBool(QStringLiteral("isSocial")), std::optional<bool>(false));
        // The request carries the device fields, the address the echo saw, and never logs in clear.
        const auto sent = m_env->server().requests("POST", "/api/login");
        // The size is checked before front(), which must not be called on an empty list; a failed
        // QCOMPARE leaves the test function here.
        QCOMPARE(sent.size(), std::size_t(1));
        const QJsonObject body = sentBody(sent.front());
        QCOMPARE(body.value(QStringLiteral("ip_address")).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(body.value(QStringLiteral("device_id")), body.value(QStringLiteral("device_fingerprint")));
        // The token can be read as a field of the state but has to stay out of toString(), which
        // the failure messages in these tests print, and out of toMap().
        QVERIFY(!state.toString().contains(*state.token));
        QVERIFY(!state.toMap().contains(QStringLiteral("token")));
    }

    // No answer is queued, so the backend judges the password itself, and its text has to reach
    // the state unchanged.
    void aWrongPasswordShowsTheBackendsMessage()
    {
        await(m_controller->login(kDemoEmail, QStringLiteral("not the password")));
        QVERIFY(!m_controller->state().isAuthenticated);
        QCOMPARE(m_controller->state().error, QStringLiteral("These credentials do not match our records."));
        QVERIFY(!await(m_env->secureStorage().getAccessToken()));
    }

    // The rows are sent with HTTP status 200, so the outcome depends on the body alone. A plain
    // refusal without a message gets the text about credentials; an answer that claims success
    // without a token, or is not an object, gets the text about the connection.
    void readsSignInAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("authenticated");
        QTest::addColumn<QString>("error");
        QTest::newRow("refused without a message")
            << QByteArray(R"({"status":false})") << false << "Login failed. Please check your credentials.";
        // Success needs the JSON boolean true. The text "true" counts as a refusal even though a
        // token comes with it, and the answer's message is shown.
        QTest::newRow("status as text is not success")
            << QByteArray(R"({"status":"true","message":"Nope","access_token":"t"})") << false << "Nope";
        QTest::newRow("success without a token") << QByteArray(R"({"status":true,"user":{"id":3}})") << false
                                                 << "Login failed. Please check your connection and try again.";
        QTest::newRow("not an object") << QByteArray(R"([1,2])") << false
                                       << "Login failed. Please check your connection and try again.";
        QTest::newRow("app token only as appAccountToken inside user")
            << QByteArray(R"({"status":true,"access_token":"tok-1","user":{"id":3,"appAccountToken":"app-9"}})") << true
            << "";
    }

    void readsSignInAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, authenticated);
        QFETCH(QString, error);
        // Queued before the login starts, so that the login request meets this answer and not the
        // backend's own.
        m_env->server().queue("POST", "/api/login", devbackend::CannedResponse::json(200, answer.toStdString()));

        await(m_controller->login(kDemoEmail, kDemoPassword));

        QCOMPARE(m_controller->state().isAuthenticated, authenticated);
        // A missing error is compared as empty text, which is why the success row can expect "".
        QCOMPARE(m_controller->state().error.value_or(QString()), error);
        if (authenticated) {
            QCOMPARE(await(m_env->secureStorage().getAppAccountToken()), QStringLiteral("app-9"));
        } else {
            QVERIFY(!await(m_env->secureStorage().getAccessToken()));
        }
    }

    // The tokens are saved first, so finding none afterwards shows that the answer removed them.
    // The refusal comes with status 200, so the message text is what marks it as unauthenticated.
    void anUnauthenticatedAnswerClearsTheStoredSession()
    {
        await(m_env->secureStorage().saveTokens(QStringLiteral("old"), QStringLiteral("old-app")));
        m_env->server().queue("POST", "/api/login",
                              devbackend::CannedResponse::json(200, R"({"status":false,"message":"UNAUTHENTICATED"})"));

        await(m_controller->login(kDemoEmail, kDemoPassword));

        QCOMPARE(m_controller->state().error, QStringLiteral("UNAUTHENTICATED"));
        QVERIFY(!await(m_env->secureStorage().getAccessToken()));
    }

    void theEchoServiceDownStillSignsIn()
    {
        // A service of its own, called without a controller, so login() hands back the backend's
        // JSON answer instead of changing a state. Just the echo address differs from the usual
        // setup.
        auto environment = account::AuthService::graphEnvironment(m_env->graph());
        environment.publicIpEchoUrl = [url = m_env->backend().url(QStringLiteral("/nothing-here"))] { return url; };
        account::AuthService service(environment);
        const QJsonObject answer = await(service.login(kDemoEmail, kDemoPassword));
        QCOMPARE(answer.value(QStringLiteral("status")), QJsonValue(true));
        const QJsonObject body = sentBody(m_env->server().requests("POST", "/api/login").back());
        // This is the text "null" and not a JSON null, for which toString() would give an empty
        // string and the comparison would fail.
        QCOMPARE(body.value(QStringLiteral("ip_address")).toString(), QStringLiteral("null"));
    }

    // The state keeps the name as typed, while the request carries it without the space: "Ada
    // Lovelace" is sent as "AdaLovelace". Unlike a login, a sign-up sends no address field.
    void signsUp()
    {
        await(m_controller->signup(QStringLiteral("new.user@zembrelvpn.test"), QStringLiteral("Ada Lovelace"),
                                   QStringLiteral("long-enough-1")));
        const account::AuthState &state = m_controller->state();
        QVERIFY2(state.isAuthenticated, qPrintable(state.toString()));
        QCOMPARE(state.authFlow, account::AuthFlow::Signup);
        QCOMPARE(state.name, QStringLiteral("Ada Lovelace"));
        QCOMPARE(m_catalogueReloads, 0);
        const QJsonObject body = sentBody(m_env->server().requests("POST", "/api/signup").back());
        QCOMPARE(body.value(QStringLiteral("name")).toString(), QStringLiteral("AdaLovelace"));
        QVERIFY(!body.contains(QStringLiteral("ip_address")));
    }

    // The two outputs differ in kind: error is the sentence to show, message is a fixed code that
    // tells the cases apart.
    void signUpRefusals_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        QTest::newRow("taken") << kDemoEmail << "This email is already registered. Please use the login screen instead."
                               << "EMAIL_ALREADY_REGISTERED";
        QTest::newRow("deleted") << QString::fromLatin1(devbackend::kDeletedEmail.data(),
                                                        devbackend::kDeletedEmail.size())
                                 << "This email is associated with a deleted account. Please contact support."
                                 << "DELETED_ACCOUNT";
    }

    void signUpRefusals()
    {
        QFETCH(QString, email);
        QFETCH(QString, error);
        QFETCH(QString, message);
        await(m_controller->signup(email, QStringLiteral("Someone"), QStringLiteral("long-enough-1")));
        QCOMPARE(m_controller->state().error, error);
        QCOMPARE(m_controller->state().message, message);
        // One call has to clear both fields, or the code of an old refusal would stay beside the
        // next attempt.
        m_controller->resetMessages();
        QVERIFY(!m_controller->state().error && !m_controller->state().message);
    }

    // The search for the "already been taken" words respects case. In capitals they are not
    // recognised, so the backend's general message is shown and no code is set, unlike the "taken"
    // row of signUpRefusals().
    void capitalisedTakenWordsDoNotMatch()
    {
        m_env->server().queue(
            "POST", "/api/signup",
            devbackend::CannedResponse::json(
                422, R"({"status":false,"message":"Invalid.","errors":["EMAIL HAS ALREADY BEEN TAKEN"]})"));
        await(m_controller->signup(kDemoEmail, QStringLiteral("X"), QStringLiteral("long-enough-1")));
        QCOMPARE(m_controller->state().error, QStringLiteral("Invalid."));
        QVERIFY(!m_controller->state().message);
    }

    // The status decides whose text is shown. A 422 gives a fixed sentence and drops the backend's
    // "No such user", a refusal with 200 passes on "Slow down", and a success without a message
    // gets a default one.
    void resetsPasswords_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        QTest::newRow("sent without a message") << 200 << QByteArray(R"({"status":true})") << ""
                                                << "Reset email sent successfully";
        QTest::newRow("422 hides the backend's text")
            << 422 << QByteArray(R"({"status":false,"message":"No such user"})")
            << "Failed to send reset email. Please check your connection."
            << "";
        QTest::newRow("200 refusal shows it")
            << 200 << QByteArray(R"({"status":false,"message":"Slow down"})") << "Slow down"
            << "";
    }

    void resetsPasswords()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, error);
        QFETCH(QString, message);
        m_env->server().queue("POST", "/api/forgot-password",
                              devbackend::CannedResponse::json(status, answer.toStdString()));
        await(m_controller->forgotPassword(kDemoEmail));
        // The flow is expected on the failing rows as well, so it marks which operation ran and
        // not that it succeeded.
        QCOMPARE(m_controller->state().authFlow, account::AuthFlow::ForgotPassword);
        QCOMPARE(m_controller->state().error.value_or(QString()), error);
        QCOMPARE(m_controller->state().message.value_or(QString()), message);
    }

    // The rows fix the order of the search. With a, b and c present, the user's snake-case field
    // wins; without it, the top-level snake-case c beats the user's camel-case b. The top-level
    // camel-case field is found when it stands alone, and an answer with none of them gives empty
    // text.
    void extractsTheAppAccountToken_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("token");
        QTest::newRow("user snake case first")
            << QByteArray(R"({"user":{"app_account_token":"a","appAccountToken":"b"},"app_account_token":"c"})") << "a";
        QTest::newRow("top level before camel case")
            << QByteArray(R"({"user":{"appAccountToken":"b"},"app_account_token":"c"})") << "c";
        QTest::newRow("top-level camel case") << QByteArray(R"({"appAccountToken":"d"})") << "d";
        QTest::newRow("none") << QByteArray(R"({"user":{}})") << "";
    }

    void extractsTheAppAccountToken()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, token);
        QCOMPARE(profile::extractAppAccountToken(QJsonDocument::fromJson(answer).object()), token);
    }

    // One operation at a time, whichever of the four: a second one started while the first
    // waits for a backend that never answers sends nothing, and the first one's time limit ends
    // it, so the next one goes through.
    void oneAccountOperationAtATime_data()
    {
        // The expected error belongs to the first operation, the one that runs into the limit, so
        // it changes with the first column and not with the second.
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("timedOutError");
        QTest::newRow("login, then login") << "login"
                                           << "login" << kLoginFailedConnection;
        QTest::newRow("login, then Google") << "login"
                                            << "google" << kLoginFailedConnection;
        QTest::newRow("sign-up, then login") << "signup"
                                             << "login"
                                             << "Exception: Failed to register";
        QTest::newRow("reset, then sign-up") << "reset"
                                             << "signup"
                                             << "Failed to send reset email. Please check your connection.";
        QTest::newRow("Google, then reset") << "google"
                                            << "reset"
                                            << "Google sign-in failed. Please try again.";
    }

    void oneAccountOperationAtATime()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, timedOutError);
        auto environment = serviceEnvironment();
        environment.accountRequestLimit = kShortRequestLimit;
        environment.authorizeWithGoogle = authorizedAtOnce;
        // Replaces the controller from init(), whose service was built without the short limit and
        // the instant Google answer.
        useController(environment);
        // The answer would come after 10 s but the limit is 1 s, so the client gives up first. A
        // pin stays in force until unpin(), unlike the single answers that other tests queue.
        m_env->server().pin("POST", routeOf(first), {.status = 200, .body = R"({"status":true})", .delay = 10s});

        // Started detached, because awaiting it would block the test until the limit and leave no
        // time in which to start the second operation.
        core::startDetached(runOperation(*m_controller, first), QStringLiteral("first operation"));
        // Waits until the first request has reached the backend, so the second operation surely
        // starts while the first is under way.
        QTRY_COMPARE(accountRequestCount(), std::size_t(1));
        QVERIFY(m_controller->state().isLoading);
        await(runOperation(*m_controller, second), 1s);

        // One request in total and a state that is still loading: the second operation was turned
        // away without ending the first one's busy state.
        QCOMPARE(accountRequestCount(), std::size_t(1));
        QVERIFY(m_controller->state().isLoading);
        // QTRY_VERIFY waits up to 5 s by default, longer than the 1 s limit and shorter than the
        // 10 s delay, so it can pass only if the limit ended the request.
        QTRY_VERIFY(!m_controller->state().isLoading);
        QCOMPARE(m_controller->state().error, timedOutError);
        QVERIFY(!await(m_env->secureStorage().getAccessToken()));

        m_env->server().unpin("POST", routeOf(first));
        await(runOperation(*m_controller, second));
        // The turned-away attempt left no trace. If both operations use the same route, it holds
        // the timed-out request and this one, 2 in total; otherwise just this one.
        QCOMPARE(m_env->server().requests("POST", routeOf(second)).size(), std::size_t(first == second ? 2 : 1));
    }

    // Screen A's sign-in waits for a backend that never answers; screen B shows the same busy
    // state and sends nothing. Once the time limit ends A's try, B signs in, and only B, the
    // screen that asked, opens the main window.
    void aSecondSignInScreenWaitsForTheFirst()
    {
        auto environment = serviceEnvironment();
        environment.accountRequestLimit = kShortRequestLimit;
        core::StateGraph &graph = m_env->graph();
        // Set before the view models are made, so the graph gives them a service with the short
        // limit. Both take their dependencies from this one graph, which is how one screen comes
        // to show the other's busy state.
        graph.overrideWith<account::AuthService>(
            [environment](core::StateGraph &) { return std::make_unique<account::AuthService>(environment); });
        account::SignInViewModel screenA(graph, account::SignInViewModel::graphDependencies(graph));
        account::SignInViewModel screenB(graph, account::SignInViewModel::graphDependencies(graph));
        ui::Navigator &navigator = graph.read<ui::Navigator>();
        navigator.replaceAll(QLatin1String(ui::routes::kSignIn));
        // The spy is created after the move to the sign-in route, so that replaceAll() is not
        // counted below.
        QSignalSpy mainWindows(&navigator, &ui::Navigator::replacedAll);
        m_env->server().pin("POST", "/api/login", {.status = 200, .body = R"({"status":true})", .delay = 10s});
        for (account::SignInViewModel *screen : {&screenA, &screenB}) {
            screen->setEmail(kDemoEmail);
            screen->setPassword(kDemoPassword);
        }

        screenA.login();
        // Checked before the event loop runs again, so both screens have to be busy as soon as
        // login() returns.
        QVERIFY(screenA.busy() && screenB.busy());
        QTRY_COMPARE(m_env->server().requests("POST", "/api/login").size(), std::size_t(1));
        screenB.login();
        screenB.continueWithGoogle();
        // These calls return no task to await. The pause gives a wrongly sent request time to
        // arrive before the count, which covers the Google route too.
        QTest::qWait(200);
        QCOMPARE(accountRequestCount(), std::size_t(1));

        QTRY_VERIFY(!screenB.busy());
        QVERIFY(!screenA.busy());
        m_env->server().unpin("POST", "/api/login");
        screenB.login();
        QTRY_COMPARE(navigator.currentRoute(), QStringLiteral("main"));
        // Leaves time for a second replacement of the routes, which would show that screen A had
        // opened the main window as well.
        QTest::qWait(200);
        QCOMPARE(mainWindows.count(), 1);
        // One is A's request that timed out, the other B's successful one; B's earlier try added
        // none.
        QCOMPARE(m_env->server().requests("POST", "/api/login").size(), std::size_t(2));
    }

    // A sign-out that could not finish (the preferences cannot be written) still leaves no
    // signed-in state behind: the next sign-in waits for the backend's answer like any other.
    void aFailedSignOutDoesNotLeaveTheUserSignedIn()
    {
        QTemporaryDir folder;
        const QString preferencesDir = folder.filePath(QStringLiteral("preferences"));
        QVERIFY(QDir().mkpath(preferencesDir));
        // The test has its own store in its own folder, so making its writes fail leaves the
        // shared profile alone. It is declared before the controller, which uses it by pointer,
        // and so outlives it.
        storage::PreferencesStore preferences(preferencesDir + QStringLiteral("/preferences.json"), QJsonObject());
        auto dependencies = account::AuthController::graphDependencies(m_env->graph());
        dependencies.service = [service = m_service.get()]() -> account::AuthService & { return *service; };
        dependencies.reloadCatalogue = [] {};
        dependencies.discardCatalogue = [] {};
        dependencies.openPreferences = [store = &preferences]() -> QCoro::Task<storage::PreferencesStore *> {
            co_return store;
        };
        account::AuthController controller(dependencies);
        await(controller.login(kDemoEmail, kDemoPassword));
        QVERIFY(controller.state().isAuthenticated);
        // The folder becomes a plain file: every write of the preferences fails from now on.
        QVERIFY(QDir(preferencesDir).removeRecursively());
        // With a file under this name, the folder cannot simply be created again by a later write.
        QFile blocker(preferencesDir);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        await(controller.clearSession());

        QVERIFY(!controller.state().isAuthenticated);
        QVERIFY(!controller.state().isLoading);
        QVERIFY(!controller.state().token);
        // Only the start is compared, since the rest of the text depends on the cause of the
        // failure.
        QVERIFY2(controller.state().error.value_or(QString()).startsWith(QLatin1String("Failed to logout: ")),
                 qPrintable(controller.state().toString()));
        // Collects the states published on the way, because a brief signed-in state would be gone
        // by the time the login ends. Listening starts after clearSession(), so the states of the
        // sign-out are not among them.
        QList<account::AuthState> published;
        controller.stateHolder().listen(
            &controller,
            [&published](const account::AuthState &, const account::AuthState &next) { published.append(next); });
        await(controller.login(kDemoEmail, QStringLiteral("not the password")));
        // Without this check the loop below would pass on an empty list and prove nothing.
        QVERIFY(!published.isEmpty());
        for (const account::AuthState &state : std::as_const(published)) {
            QVERIFY2(!state.isAuthenticated, qPrintable(state.toString()));
        }
    }

private:
    // Has to stay well below both the 5 s that QTRY checks wait and the 10 s of the pinned delays,
    // yet leave time to start a second operation while the first is waiting.
    static constexpr std::chrono::milliseconds kShortRequestLimit = 1s;
    inline static const QString kLoginFailedConnection =
        QStringLiteral("Login failed. Please check your connection and try again.");

    // Points the address lookup at the local backend, so a login in these tests asks no outside
    // service. The URL is worked out now and kept by value in the callback.
    account::AuthService::Environment serviceEnvironment() const
    {
        auto environment = account::AuthService::graphEnvironment(m_env->graph());
        environment.publicIpEchoUrl = [url = m_env->backend().url(QStringLiteral("/ip"))] { return url; };
        return environment;
    }

    // The old controller goes first, because assigning m_service destroys the service it points
    // to. The rest of the dependencies come from the graph; the reload is replaced by a counter so
    // that tests can see it.
    void useController(const account::AuthService::Environment &environment)
    {
        m_controller.reset();
        m_service = std::make_unique<account::AuthService>(environment);
        auto dependencies = account::AuthController::graphDependencies(m_env->graph());
        dependencies.service = [service = m_service.get()]() -> account::AuthService & { return *service; };
        dependencies.reloadCatalogue = [this] { ++m_catalogueReloads; };
        m_controller = std::make_unique<account::AuthController>(dependencies);
    }

    // Requests of sign-in, sign-up, reset and Google sign-in together.
    std::size_t accountRequestCount() const
    {
        // Adding up the four routes also catches a request that a refused operation sent to a
        // different route than the first.
        std::size_t count = 0;
        for (const char *route : kAccountRoutes) {
            count += m_env->server().requests("POST", route).size();
        }
        return count;
    }

    // Declared first and so destroyed last: the folder is removed after the objects that work in
    // it.
    QTemporaryDir m_profile;
    std::unique_ptr<testsupport::AppTestEnv> m_env;
    std::unique_ptr<account::AuthService> m_service;
    std::unique_ptr<account::AuthController> m_controller;
    int m_catalogueReloads = 0;
};

QTEST_MAIN(AuthControllerTest)
#include "tst_auth_controller.moc"
