#include "account/app_test_env.h"
#include "app/account/auth_controller.h"
#include "app/account/auth_service.h"
#include "app/account/sign_in_answer.h"
#include "app/storage/preferences_store.h"
#include "devbackend/account_data.h"

#include <QJsonDocument>
#include <QTest>

using testsupport::await;

namespace {

const QString kDemoEmail = QString::fromLatin1(devbackend::kDemoEmail.data(), devbackend::kDemoEmail.size());
const QString kDemoPassword = QString::fromLatin1(devbackend::kDemoPassword.data(), devbackend::kDemoPassword.size());

QJsonObject sentBody(const devbackend::RecordedRequest &request)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
}

} // namespace

// Sign-in, sign-up and password reset through AuthController against the local backend.
class AuthControllerTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_profile.isValid()); }

    void init()
    {
        m_env = std::make_unique<testsupport::AppTestEnv>(m_profile.path());
        auto environment = account::AuthService::processEnvironment();
        environment.publicIpEchoUrl = [url = m_env->backend().url(QStringLiteral("/ip"))] { return url; };
        m_service = std::make_unique<account::AuthService>(environment);
        auto dependencies = account::AuthController::graphDependencies(m_env->graph());
        dependencies.service = [service = m_service.get()]() -> account::AuthService & { return *service; };
        dependencies.reloadCatalogue = [this] { ++m_catalogueReloads; };
        m_controller = std::make_unique<account::AuthController>(dependencies);
        m_catalogueReloads = 0;
        await(m_env->secureStorage().deleteTokens());
    }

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
        QCOMPARE(m_catalogueReloads, 1);
        QCOMPARE(await(m_env->secureStorage().getAccessToken()), state.token);
        QVERIFY(await(m_env->secureStorage().getAppAccountToken()).has_value());
        storage::PreferencesStore *preferences = await(storage::PreferencesStore::open());
        QCOMPARE(preferences->getString(QStringLiteral("email")), kDemoEmail);
        QCOMPARE(preferences->getString(QStringLiteral("name")), QStringLiteral("demo"));
        QCOMPARE(preferences->getBool(QStringLiteral("isSocial")), std::optional<bool>(false));
        // The request carries the device fields, the address the echo saw, and never logs in clear.
        const auto sent = m_env->server().requests("POST", "/api/login");
        QCOMPARE(sent.size(), std::size_t(1));
        const QJsonObject body = sentBody(sent.front());
        QCOMPARE(body.value(QStringLiteral("ip_address")).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(body.value(QStringLiteral("device_id")), body.value(QStringLiteral("device_fingerprint")));
        QVERIFY(!state.toString().contains(*state.token));
        QVERIFY(!state.toMap().contains(QStringLiteral("token")));
    }

    void aWrongPasswordShowsTheBackendsMessage()
    {
        await(m_controller->login(kDemoEmail, QStringLiteral("not the password")));
        QVERIFY(!m_controller->state().isAuthenticated);
        QCOMPARE(m_controller->state().error, QStringLiteral("These credentials do not match our records."));
        QVERIFY(!await(m_env->secureStorage().getAccessToken()));
    }

    void readsSignInAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("authenticated");
        QTest::addColumn<QString>("error");
        QTest::newRow("refused without a message")
            << QByteArray(R"({"status":false})") << false << "Login failed. Please check your credentials.";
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
        m_env->server().queue("POST", "/api/login", devbackend::CannedResponse::json(200, answer.toStdString()));

        await(m_controller->login(kDemoEmail, kDemoPassword));

        QCOMPARE(m_controller->state().isAuthenticated, authenticated);
        QCOMPARE(m_controller->state().error.value_or(QString()), error);
        if (authenticated) {
            QCOMPARE(await(m_env->secureStorage().getAppAccountToken()), QStringLiteral("app-9"));
        } else {
            QVERIFY(!await(m_env->secureStorage().getAccessToken()));
        }
    }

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
        auto environment = account::AuthService::processEnvironment();
        environment.publicIpEchoUrl = [url = m_env->backend().url(QStringLiteral("/nothing-here"))] { return url; };
        account::AuthService service(environment);
        const QJsonObject answer = await(service.login(kDemoEmail, kDemoPassword));
        QCOMPARE(answer.value(QStringLiteral("status")), QJsonValue(true));
        const QJsonObject body = sentBody(m_env->server().requests("POST", "/api/login").back());
        QCOMPARE(body.value(QStringLiteral("ip_address")).toString(), QStringLiteral("null"));
    }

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
        m_controller->resetMessages();
        QVERIFY(!m_controller->state().error && !m_controller->state().message);
    }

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
        QCOMPARE(m_controller->state().authFlow, account::AuthFlow::ForgotPassword);
        QCOMPARE(m_controller->state().error.value_or(QString()), error);
        QCOMPARE(m_controller->state().message.value_or(QString()), message);
    }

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
        QCOMPARE(account::extractAppAccountToken(QJsonDocument::fromJson(answer).object()), token);
    }

private:
    QTemporaryDir m_profile;
    std::unique_ptr<testsupport::AppTestEnv> m_env;
    std::unique_ptr<account::AuthService> m_service;
    std::unique_ptr<account::AuthController> m_controller;
    int m_catalogueReloads = 0;
};

QTEST_MAIN(AuthControllerTest)
#include "tst_auth_controller.moc"
