/*
 * Runs Google sign-in against a local backend, with TestBrowser taking the part of the system
 * browser. init() prepares an environment, a free port and short time limits; makeController()
 * then joins a browser, the authorization flow, an AuthService and an AuthController. The flow
 * hands its authorization URL to the browser, which fetches the page and passes the redirect,
 * altered or not, to the app's loopback listener. The resulting code is exchanged at the backend,
 * or the attempt ends without an exchange. Other tests drive the flow, the listener, the return
 * watcher or the PKCE helpers directly, and several finish by checking that the port has been
 * released.
 */
#include "app/account/auth_controller.h"
#include "app/account/auth_service.h"
#include "app/account/browser_return_watcher.h"
#include "app/account/google_authorization.h"
#include "app/account/loopback_listener.h"
#include "app/account/pkce.h"
#include "app/backend/backend_errors.h"
#include "app/storage/preferences_store.h"
#include "devbackend/account_data.h"
#include "support/app_test_env.h"
#include "support/log_capture.h"

#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTest>
#include <QUrlQuery>

#include <algorithm>
#include <memory>

using namespace std::chrono_literals;
using account::GoogleAuthCode;
using account::GoogleAuthSettings;
using testsupport::await;

namespace {

struct Page {
    // Stays 0 when no HTTP answer arrived, because the missing status attribute converts to 0.
    int status = 0;
    QByteArray body;
    QUrl location; // the redirect's target, when it is one
};

// Takes the URL by value because a coroutine keeps its parameters across suspension, whereas a
// reference could outlive the caller's object.
QCoro::Task<Page> visit(QNetworkAccessManager *network, QUrl url)
{
    QNetworkRequest request(url);
    // Qt would otherwise follow the redirect itself, and run() could neither see the 302 nor
    // change its target.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The deleter uses deleteLater() because the coroutine may be resumed from one of the reply's
    // own signals, where deleting it at once is not allowed.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(network->get(request),
                                                                    [](QNetworkReply *r) { r->deleteLater(); });
    co_await reply.get();
    co_return Page{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
                   QUrl(QString::fromUtf8(reply->rawHeader("Location")))};
}

// Plays the system browser: opens the authorization page of the local backend, then follows its
// redirect to the app's listener, the way the scenario says.
class TestBrowser final {
public:
    // Follow passes the redirect on untouched and StayOnPage never sends it. The others change the
    // query or add a second request, as the branches in run() show.
    enum class Scenario { Follow, Decline, TamperState, IconFirst, SecondRedirectDeclines, StayOnPage };

    explicit TestBrowser(Scenario scenario) : m_scenario(scenario) {}

    // The returned function and the visit it starts both hold a plain pointer to this object, so
    // the browser has to outlive them.
    std::function<QCoro::Task<bool>(QUrl)> opener()
    {
        return [this](QUrl url) -> QCoro::Task<bool> {
            m_opened.append(url);
            // Started but not awaited: the task runs up to its first network wait, and the opener
            // reports success while the visit is still under way, as launching a real browser
            // would.
            run(this, url);
            co_return true;
        };
    }

    [[nodiscard]] const QList<QUrl> &opened() const { return m_opened; }
    [[nodiscard]] const QList<Page> &pages() const { return m_pages; }
    // Tests poll this before reading the last page, since the sign-in can end before the browser
    // has received its answer.
    [[nodiscard]] bool finished() const { return m_finished; }

private:
    static QCoro::Task<> run(TestBrowser *self, QUrl authorizationUrl)
    {
        const Page authorization = co_await visit(&self->m_network, authorizationUrl);
        self->m_pages.append(authorization);
        // Anything but a 302 also ends the visit, with the authorization page as the sole entry.
        // The finished flag is set here too, so that a waiting test sees the end without running
        // into its time limit.
        if (self->m_scenario == Scenario::StayOnPage || authorization.status != 302) {
            self->m_finished = true;
            co_return;
        }
        QUrl redirect = authorization.location;
        QUrlQuery query(redirect);
        if (self->m_scenario == Scenario::Decline) {
            // Read before clear(), which drops every item. The refusal then carries the right
            // state, so that it is the error and not a mismatch that ends the flow.
            const QString state = query.queryItemValue(QStringLiteral("state"));
            query.clear();
            query.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
            query.addQueryItem(QStringLiteral("state"), state);
            redirect.setQuery(query);
        } else if (self->m_scenario == Scenario::TamperState) {
            QString state = query.queryItemValue(QStringLiteral("state"));
            // Guarantees a different state of equal length: "Axyz" becomes "Bxyz", and "Qxyz"
            // becomes "Axyz".
            state[0] = state[0] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
            // addQueryItem() appends and does not replace, so the old state has to go first or the
            // query would carry both.
            query.removeAllQueryItems(QStringLiteral("state"));
            query.addQueryItem(QStringLiteral("state"), state);
            redirect.setQuery(query);
        } else if (self->m_scenario == Scenario::IconFirst) {
            QUrl icon = redirect;
            // Same host and port as the redirect but another path and no query, like a browser
            // asking for a site's icon.
            icon.setPath(QStringLiteral("/favicon.ico"));
            icon.setQuery(QString());
            self->m_pages.append(co_await visit(&self->m_network, icon));
        }
        if (self->m_scenario == Scenario::SecondRedirectDeclines) {
            QUrl declined = redirect;
            declined.setQuery(QStringLiteral("error=access_denied"));
            // Both requests are on their way before either is answered.
            auto first = visit(&self->m_network, redirect);
            auto second = visit(&self->m_network, declined);
            // Appended in the order the requests were sent, whichever answer comes in first.
            self->m_pages.append(co_await std::move(first));
            self->m_pages.append(co_await std::move(second));
        } else {
            self->m_pages.append(co_await visit(&self->m_network, redirect));
        }
        self->m_finished = true;
    }

    Scenario m_scenario;
    QNetworkAccessManager m_network;
    QList<QUrl> m_opened;
    QList<Page> m_pages;
    bool m_finished = false;
};

// A port free on both loopback addresses.
quint16 freeLoopbackPort()
{
    // The system picks a port on ::1, and the same number is then tried on 127.0.0.1. If that is
    // taken, both sockets close at the end of the round and another port is tried. The sockets
    // also close on return, so the port is free but not reserved.
    for (;;) {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHostIPv6, 0);
        if (QTcpServer ipv4; ipv4.listen(QHostAddress::LocalHost, probe.serverPort())) {
            return probe.serverPort();
        }
    }
}

// Holds both addresses at once, then releases them on return. Tests poll it to see that the
// listener has let go of the port on IPv6 and IPv4 alike.
bool canBind(quint16 port)
{
    QTcpServer ipv6;
    QTcpServer ipv4;
    return ipv6.listen(QHostAddress::LocalHostIPv6, port) && ipv4.listen(QHostAddress::LocalHost, port);
}

// Looked for as bytes inside the page body, so a change to the listener's wording has to be
// repeated here.
const QByteArray kCompleteHeading = "Sign-in complete. You can close this tab and return to Zembrel VPN.";
const QByteArray kCancelledHeading = "Sign-in was cancelled. You can close this tab and try again.";

} // namespace

// Allows the scenario to be a test data column. The macro has to stand at global scope, outside
// the unnamed namespace.
Q_DECLARE_METATYPE(TestBrowser::Scenario)

// Google sign-in over the loopback redirect, through the local backend's stand-in authorization
// page and its PKCE-checking code exchange.
class GoogleSignInTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_profile.isValid()); }

    void init()
    {
        m_env = std::make_unique<testsupport::AppTestEnv>(m_profile.path());
        m_port = freeLoopbackPort();
        // The redirect URI and the listener must name the same port, or the browser's request
        // would not reach the app. The limits are short so that a stuck flow ends after 3 seconds,
        // and the 300 ms are what the return test measures against. The browser opener stays empty
        // until a test sets it.
        m_settings = GoogleAuthSettings{
            .clientId = QStringLiteral("test-client"),
            .authorizationEndpoint = m_env->backend().url(QStringLiteral("/o/oauth2/v2/auth")),
            .redirectUri = QUrl(QStringLiteral("http://localhost:%1").arg(m_port)),
            .listenerPort = m_port,
            .timings = {.overallLimit = 3s, .giveUpAfterReturn = 300ms},
            .openInBrowser = {},
            .watchLifecycle = {},
        };
    }

    void cleanup()
    {
        // The controller holds a plain pointer to the service, and both were built from the
        // environment's graph, so they go in the reverse order of their creation. Tests without a
        // controller reset null pointers, which is harmless.
        m_controller.reset();
        m_service.reset();
        m_env.reset();
    }

    void verifierAndChallengeHaveTheirLengthsAndAlphabet()
    {
        // PKCE allows verifiers of 43 to 128 characters, so 64 lies within the range.
        const QString verifier = account::randomUrlSafeString(64);
        QCOMPARE(verifier.size(), 64);
        QVERIFY(std::all_of(verifier.begin(), verifier.end(),
                            [](QChar c) { return QByteArray(account::kUrlSafeAlphabet).contains(char(c.unicode())); }));
        QVERIFY(account::randomUrlSafeString(64) != verifier);
        // SHA-256 gives 256 bits and base64 carries 6 per character: 256 / 6 is 42.7, hence 43
        // characters once the padding is left off.
        QCOMPARE(account::codeChallengeS256(verifier).size(), 43);
        // Computed independently (Python's hashlib and base64.urlsafe_b64encode).
        QCOMPARE(account::codeChallengeS256(QStringLiteral("dBjftJeZ4CVP-mJ92K9qkK7Ep5N1GiN8tx0bP7z1JOk")),
                 QStringLiteral("BNZPWpEmyyMigrufaYxUE0dPuUF5ZG-Xbzps7y3TN24"));
    }

    void authorizationUrlCarriesThePkceParameters()
    {
        // The values contain characters with a meaning in queries. An unescaped & would cut the
        // state down to "state" and leave "1" as an item of its own.
        const QUrl url =
            account::googleAuthorizationUrl(m_settings, QStringLiteral("challenge+/="), QStringLiteral("state&1"));
        const QUrlQuery query(url);
        QCOMPARE(url.path(), QStringLiteral("/o/oauth2/v2/auth"));
        QCOMPARE(query.queryItemValue(QStringLiteral("response_type")), QStringLiteral("code"));
        // The default form may leave some characters percent-encoded, so the comparison asks for
        // full decoding.
        QCOMPARE(query.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded),
                 QStringLiteral("openid email profile"));
        QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
        QCOMPARE(query.queryItemValue(QStringLiteral("prompt")), QStringLiteral("select_account"));
        QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge"), QUrl::FullyDecoded),
                 QStringLiteral("challenge+/="));
        QCOMPARE(query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded), QStringLiteral("state&1"));
        QCOMPARE(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
                 m_settings.redirectUri.toString());
    }

    void signsInEndToEndThroughTheStandInPage()
    {
        TestBrowser browser(TestBrowser::Scenario::Follow);
        account::AuthController &controller = makeController(browser);

        await(controller.signInWithGoogle());

        const account::AuthState &state = controller.state();
        QVERIFY2(state.isAuthenticated, qPrintable(state.toString()));
        QCOMPARE(state.authFlow, account::AuthFlow::Login);
        QCOMPARE(state.email, QString::fromLatin1(devbackend::kDemoEmail.data(), devbackend::kDemoEmail.size()));
        QVERIFY(!state.error);
        // The controller can finish before the browser has read the closing page, and
        // pages().last() is the right page only after that.
        QVERIFY(QTest::qWaitFor([&browser] { return browser.finished(); }, 3000));
        QCOMPARE(browser.pages().last().status, 200);
        QVERIFY(browser.pages().last().body.contains(kCompleteHeading));
        // The stored token is one the backend accepts, and the sign-in is marked as social.
        const std::optional<QString> token = await(m_env->secureStorage().getAccessToken());
        QCOMPARE(token, state.token);
        storage::PreferencesStore *preferences = await(storage::PreferencesStore::open());
        // Comparing with a filled optional tells a stored false and a value that was never stored
        // apart from true.
        QCOMPARE(preferences->getBool(QStringLiteral("isSocial")), std::optional<bool>(true));
        const auto exchange = m_env->server().requests("POST", "/api/login/google");
        QCOMPARE(exchange.size(), std::size_t(1));
        QVERIFY(exchange.front().body.find("\"code_verifier\"") != std::string::npos);
        // Polled rather than checked once, as the sockets may close slightly after the sign-in has
        // ended.
        QVERIFY(QTest::qWaitFor([this] { return canBind(m_port); }, 2000));
    }

    void endsSilentlyWithoutAnExchange_data()
    {
        QTest::addColumn<TestBrowser::Scenario>("scenario");
        QTest::newRow("the user declines") << TestBrowser::Scenario::Decline;
        QTest::newRow("state differs in one character") << TestBrowser::Scenario::TamperState;
    }

    // A refusal with the right state and a code with the wrong state must look alike from outside:
    // the cancelled page with status 200, no request to the exchange and no error for the user.
    void endsSilentlyWithoutAnExchange()
    {
        QFETCH(TestBrowser::Scenario, scenario);
        TestBrowser browser(scenario);
        account::AuthController &controller = makeController(browser);
        // A copy taken before the attempt, so the later comparison covers the whole state and not
        // just the error.
        const account::AuthState before = controller.state();

        await(controller.signInWithGoogle());

        QCOMPARE(controller.state(), before); // only stopped loading
        QVERIFY(QTest::qWaitFor([&browser] { return browser.finished(); }, 3000));
        QCOMPARE(browser.pages().last().status, 200);
        QVERIFY(browser.pages().last().body.contains(kCancelledHeading));
        QVERIFY(m_env->server().requests("POST", "/api/login/google").empty());
        QVERIFY(QTest::qWaitFor([this] { return canBind(m_port); }, 2000));
    }

    void anIconRequestGets404AndTheFlowWaitsOn()
    {
        TestBrowser browser(TestBrowser::Scenario::IconFirst);
        account::AuthController &controller = makeController(browser);

        await(controller.signInWithGoogle());

        QVERIFY(controller.state().isAuthenticated);
        QVERIFY(QTest::qWaitFor([&browser] { return browser.finished(); }, 3000));
        // Index 0 is the authorization page, 1 the icon and 2 the redirect. The 404 must not use
        // up the flow's one answer, or the sign-in would fail.
        QCOMPARE(browser.pages().at(1).status, 404);
        QVERIFY(browser.pages().at(1).body.isEmpty());
    }

    void theFirstOfTwoRedirectsDecides()
    {
        TestBrowser browser(TestBrowser::Scenario::SecondRedirectDeclines);
        // Calls the flow without a controller, so the opener is set here and not by
        // makeController().
        m_settings.openInBrowser = browser.opener();

        const std::optional<GoogleAuthCode> code = await(account::runGoogleAuthorization(m_settings));

        // The first redirect carries the code and the second an error, so a value here means that
        // the later refusal did not override the earlier code.
        QVERIFY(code.has_value());
        QCOMPARE(code->codeVerifier.size(), 64);
        QCOMPARE(code->redirectUri, m_settings.redirectUri.toString());
    }

    void theListenerAnswersEveryRedirectButReportsEach()
    {
        // Without a flow closing it, a second redirect still gets its page.
        account::LoopbackListenerHandle listener = account::bindLoopbackListener(QString(), m_port);
        QList<account::RedirectOutcome> reports;
        // The outcome from classify selects the page to send, and report receives that outcome
        // with the query. This handler looks only for a code and ignores the state, which keeps
        // the test to the listener's own part.
        listener->setRedirectHandler({
            .classify =
                [](const QUrlQuery &query) {
                    return query.hasQueryItem(QStringLiteral("code")) ? account::RedirectOutcome::Completed
                                                                      : account::RedirectOutcome::Cancelled;
                },
            .report = [&reports](account::RedirectOutcome outcome, const QUrlQuery &) { reports.append(outcome); },
        });
        QNetworkAccessManager network;
        const Page first = await(visit(&network, QUrl(QStringLiteral("http://[::1]:%1/?code=a&state=s").arg(m_port))));
        const Page second =
            await(visit(&network, QUrl(QStringLiteral("http://[::1]:%1/?error=access_denied").arg(m_port))));
        // Has a code but the wrong path, so it gets a 404 and is not reported; that is why the
        // list below has two entries after three requests.
        const Page elsewhere = await(visit(&network, QUrl(QStringLiteral("http://[::1]:%1/other?code=a").arg(m_port))));

        QVERIFY(first.body.contains(kCompleteHeading));
        QVERIFY(second.body.contains(kCancelledHeading));
        QCOMPARE(elsewhere.status, 404);
        QCOMPARE(reports, (QList{account::RedirectOutcome::Completed, account::RedirectOutcome::Cancelled}));
        // Nothing of the request reaches the page.
        const Page echoed =
            await(visit(&network, QUrl(QStringLiteral("http://[::1]:%1/?code=%3Cscript%3E&state=x").arg(m_port))));
        // The code decodes to a script tag. arg() fills only the lowest marker, %1, so %3C and %3E
        // remain in the URL as escapes.
        QVERIFY(!echoed.body.contains("script"));
    }

    void givesUpAfterTheUserReturnsToTheApp()
    {
        TestBrowser browser(TestBrowser::Scenario::StayOnPage);
        // Receives the flow's own state callback, which lets the test play the application's
        // changes of state by calling it.
        std::function<void(Qt::ApplicationState)> notify;
        m_settings.openInBrowser = browser.opener();
        m_settings.watchLifecycle = [&notify](QObject *, std::function<void(Qt::ApplicationState)> onChange) {
            notify = std::move(onChange);
        };
        bool finished = false;
        // Starts out filled, so an empty result at the end proves that the flow wrote it.
        std::optional<GoogleAuthCode> result = GoogleAuthCode{};
        // The lambda captures nothing and takes parameters instead: captures would vanish with the
        // temporary lambda at the first suspension, while parameters live in the coroutine's
        // frame. The two pointers refer to locals of this test, which therefore has to wait for
        // the end.
        [](GoogleAuthSettings settings, bool *done, std::optional<GoogleAuthCode> *out) -> QCoro::Task<> {
            *out = co_await account::runGoogleAuthorization(std::move(settings));
            *done = true;
        }(m_settings, &finished, &result);
        // The flow registers the callback at a time of its own, and calling an empty std::function
        // would throw.
        QVERIFY(QTest::qWaitFor([&notify] { return bool(notify); }, 1000));

        notify(Qt::ApplicationInactive); // off to the browser
        notify(Qt::ApplicationActive);   // back, then away again before the give-up
        QTest::qWait(150);
        // Leaving again after 150 ms must cancel the 300 ms countdown. Were it still running, it
        // would end during the 400 ms wait below.
        notify(Qt::ApplicationInactive);
        QTest::qWait(400);
        QVERIFY(!finished);

        QElapsedTimer sinceReturn;
        sinceReturn.start();
        notify(Qt::ApplicationActive);
        QVERIFY(QTest::qWaitFor([&finished] { return finished; }, 2000));
        // The new return starts a full countdown. Resuming the old one would leave about 150 ms
        // and fail this check; 250 instead of 300 allows for timer inaccuracy.
        QVERIFY(sinceReturn.elapsed() >= 250);
        QVERIFY(!result.has_value());
        QVERIFY(QTest::qWaitFor([this] { return canBind(m_port); }, 2000));
    }

    void theWatcherOnlyCountsAReturnAfterLeaving()
    {
        int gaveUp = 0;
        account::BrowserReturnWatcher watcher(50ms, [&gaveUp] { ++gaveUp; });
        // Becoming active without having left first must not start the countdown, or the app's
        // ordinary activation would end a sign-in.
        watcher.onApplicationStateChanged(Qt::ApplicationActive);
        QVERIFY(!watcher.isCountingDown());
        // Hidden counts as leaving, just as Inactive does in the test above.
        watcher.onApplicationStateChanged(Qt::ApplicationHidden);
        watcher.onApplicationStateChanged(Qt::ApplicationActive);
        QVERIFY(watcher.isCountingDown());
        QTRY_COMPARE(gaveUp, 1);
    }

    void aHeldPortFailsTheSignInWithThePlainMessage_data()
    {
        QTest::addColumn<bool>("holdIpv6");
        QTest::addColumn<bool>("holdIpv4");
        QTest::newRow("both loopback addresses") << true << true;
        // One held address is enough to fail, so the listener needs both and does not settle for
        // the one that is left.
        QTest::newRow("only ::1") << true << false;
        QTest::newRow("only 127.0.0.1") << false << true;
    }

    void aHeldPortFailsTheSignInWithThePlainMessage()
    {
        QFETCH(bool, holdIpv6);
        QFETCH(bool, holdIpv4);
        QTcpServer heldV6;
        QTcpServer heldV4;
        // Listens only when the flag is set; for a clear flag the condition is already true and
        // the port stays free.
        QVERIFY(!holdIpv6 || heldV6.listen(QHostAddress::LocalHostIPv6, m_port));
        QVERIFY(!holdIpv4 || heldV4.listen(QHostAddress::LocalHost, m_port));
        TestBrowser browser(TestBrowser::Scenario::Follow);
        account::AuthController &controller = makeController(browser);
        // Created before the sign-in so that it sees the line logged during it.
        testsupport::LogCapture log;

        await(controller.signInWithGoogle());

        QCOMPARE(controller.state().error, QStringLiteral("Google sign-in failed. Please try again."));
        // The port is claimed before the browser is opened, so a held port never sends the user to
        // a page whose redirect could not arrive.
        QVERIFY(browser.opened().isEmpty());
        QVERIFY(log.lines().contains(QStringLiteral(
            "Google sign in error: Exception: Port 8000 is in use. Close the app using it and try again.")));
    }

    void aBrowserThatCannotOpenFailsTheSignIn()
    {
        m_settings.openInBrowser = [](QUrl) -> QCoro::Task<bool> { co_return false; };
        try {
            await(account::runGoogleAuthorization(m_settings));
            // Reached only if nothing was thrown; QFAIL records the failure and leaves the test.
            QFAIL("the flow should fail");
        } catch (const backend::ApiMessageError &error) {
            QCOMPARE(error.message(), QStringLiteral("Could not open the browser for Google sign-in"));
        }
        // The listener was already bound when the browser failed to open, so the error path has to
        // release the port as well.
        QVERIFY(QTest::qWaitFor([this] { return canBind(m_port); }, 2000));
    }

private:
    account::AuthController &makeController(TestBrowser &browser)
    {
        // Set before the copy below is taken. The flow works from that copy, so later changes to
        // m_settings do not reach a controller already built.
        m_settings.openInBrowser = browser.opener();
        const GoogleAuthSettings settings = m_settings;
        auto environment = account::AuthService::graphEnvironment(m_env->graph());
        // Points the lookup of the public address at the local backend, which keeps the test
        // independent of an outside service.
        environment.publicIpEchoUrl = [url = m_env->backend().url(QStringLiteral("/ip"))] { return url; };
        environment.authorizeWithGoogle = [settings] { return account::runGoogleAuthorization(settings); };
        m_service = std::make_unique<account::AuthService>(environment);
        auto dependencies = account::AuthController::graphDependencies(m_env->graph());
        // The explicit return type matters: without it the lambda would try to return the service
        // by value. The pointer stays valid because cleanup() drops the controller first.
        dependencies.service = [service = m_service.get()]() -> account::AuthService & { return *service; };
        dependencies.reloadCatalogue = [] {};
        m_controller = std::make_unique<account::AuthController>(dependencies);
        return *m_controller;
    }

    // One directory serves all tests of the run, whereas the members below are rebuilt or reset
    // around each test.
    QTemporaryDir m_profile;
    std::unique_ptr<testsupport::AppTestEnv> m_env;
    std::unique_ptr<account::AuthService> m_service;
    std::unique_ptr<account::AuthController> m_controller;
    quint16 m_port = 0;
    GoogleAuthSettings m_settings;
};

QTEST_MAIN(GoogleSignInTest)
#include "tst_google_sign_in.moc"
