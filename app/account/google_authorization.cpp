/*
 * Runs a Google sign-in in the system browser up to the point where an authorization code is in
 * hand. Settings come from the state graph; the flow then makes fresh secrets, opens the loopback
 * listener, sends the browser to the authorization page and waits on one shared result. The
 * redirect, the user's return to the app and the overall time limit can each complete that result.
 * Listener and handlers must be in place before the browser opens.
 */
#include "app/account/google_authorization.h"

#include "app/account/browser_return_watcher.h"
#include "app/account/loopback_listener.h"
#include "app/account/pkce.h"
#include "app/backend/backend_errors.h"
#include "app/core/state_graph.h"
#include "app/ui/url_launcher.h"
#include "engine/async.h"

#include <QGuiApplication>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

namespace account {

namespace {

// PKCE allows verifiers of 43 to 128 characters; a changed length must stay within that.
constexpr int kVerifierLength = 64;
constexpr int kStateLength = 24;

using Result = engine::SharedCompletion<std::optional<GoogleAuthCode>>;

// Without a QGuiApplication nothing is connected and `onChange` is not called; the flow then ends
// by redirect or time limit.
void watchGuiApplication(QObject *context, std::function<void(Qt::ApplicationState)> onChange)
{
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QObject::connect(application, &QGuiApplication::applicationStateChanged, context, std::move(onChange));
    }
}

// The launcher may be gone with its graph when a late authorization asks for the browser.
QCoro::Task<bool> openThrough(QPointer<ui::UrlLauncher> launcher, QUrl url)
{
    if (!launcher) {
        co_return false;
    }
    QCoro::Task<bool> opening = launcher->launch(std::move(url));
    co_return co_await std::move(opening);
}

// Deletion waits for the event loop, so the watcher can be let go while one of its own calls is
// still on the stack.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

RedirectOutcome classifyRedirect(const QUrlQuery &query, const QString &state)
{
    // The state ties the redirect to this flow; without the comparison, a code from some other
    // sign-in would be accepted. A refusal carries "error" and no "code", so it counts as
    // Cancelled.
    const bool ok = query.hasQueryItem(QStringLiteral("code"))
                    && query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) == state;
    return ok ? RedirectOutcome::Completed : RedirectOutcome::Cancelled;
}

GoogleAuthSettings GoogleAuthSettings::of(core::StateGraph &graph)
{
    const core::AppConfig &config = graph.config();
    return GoogleAuthSettings{
        .clientId = config.googleClientId,
        .authorizationEndpoint = googleAuthorizationEndpoint(config),
        .redirectUri = config.loopbackRedirectUri,
        .listenerPort = 8000,
        .timings = {},
        .openInBrowser = [launcher = QPointer<ui::UrlLauncher>(&graph.read<ui::UrlLauncher>())](
                             QUrl url) { return openThrough(launcher, std::move(url)); },
        .watchLifecycle = watchGuiApplication,
    };
}

QUrl googleAuthorizationEndpoint(const core::AppConfig &config)
{
    // QUrl would read a bare host name as a path, so a scheme is put in front. setPath then
    // replaces whatever path the setting had.
    QUrl endpoint = config.googleAuthorizationHost.contains(QLatin1String("://"))
                        ? QUrl(config.googleAuthorizationHost)
                        : QUrl(QStringLiteral("https://") + config.googleAuthorizationHost);
    endpoint.setPath(QStringLiteral("/o/oauth2/v2/auth"));
    return endpoint;
}

QUrl googleAuthorizationUrl(const GoogleAuthSettings &settings, const QString &challenge, const QString &state)
{
    QUrlQuery query;
    const auto add = [&query](const char *name, const QString &value) {
        // Fully percent-encoded, so "+", "&" or "=" inside a value cannot change the query.
        query.addQueryItem(QLatin1String(name), QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    add("client_id", settings.clientId);
    add("redirect_uri", settings.redirectUri.toString(QUrl::FullyEncoded));
    add("response_type", QStringLiteral("code"));
    add("scope", QStringLiteral("openid email profile"));
    // Only the challenge travels through the browser. The verifier stays in this process and is
    // handed out with the code, to prove that both belong to the same flow.
    add("code_challenge", challenge);
    add("code_challenge_method", QStringLiteral("S256"));
    add("state", state);
    // Shows the account chooser even when the browser is already signed in to one account.
    add("prompt", QStringLiteral("select_account"));
    QUrl url = settings.authorizationEndpoint;
    // The text is already percent-encoded; StrictMode has it taken as it stands, where the
    // tolerant mode would try to repair it.
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

QCoro::Task<std::optional<GoogleAuthCode>> runGoogleAuthorization(GoogleAuthSettings settings)
{
    const QString verifier = randomUrlSafeString(kVerifierLength);
    const QString challenge = codeChallengeS256(verifier);
    const QString state = randomUrlSafeString(kStateLength);
    // The same encoded text as in the authorization URL, because the code exchange demands an
    // identical redirect URI.
    const QString redirectUri = settings.redirectUri.toString(QUrl::FullyEncoded);

    // Declared first so it goes last: the listener and the watcher are gone before the result.
    Result result;
    // Bound before the browser starts, so a port in use is reported without opening a page that
    // could not return.
    LoopbackListenerHandle listener = bindLoopbackListener(settings.redirectUri.path(), settings.listenerPort);
    std::unique_ptr<BrowserReturnWatcher, DeleteLater> watcher(new BrowserReturnWatcher(
        settings.timings.giveUpAfterReturn, [result]() mutable { result.complete(std::nullopt); }));
    if (settings.watchLifecycle) {
        // The watcher is also the context, so by watchLifecycle's contract no change arrives once
        // `target` is gone.
        BrowserReturnWatcher *const target = watcher.get();
        settings.watchLifecycle(target, [target](Qt::ApplicationState applicationState) {
            target->onApplicationStateChanged(applicationState);
        });
    }
    // Set before the launch is awaited, as the redirect may arrive while that is still pending.
    listener->setRedirectHandler({
        .classify = [state](const QUrlQuery &query) { return classifyRedirect(query, state); },
        .report =
            [result, verifier, redirectUri](RedirectOutcome outcome, const QUrlQuery &query) mutable {
                if (outcome == RedirectOutcome::Completed) {
                    result.complete(GoogleAuthCode{query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded),
                                                   verifier, redirectUri});
                } else {
                    result.complete(std::nullopt);
                }
            },
    });

    const QUrl url = googleAuthorizationUrl(settings, challenge, state);
    bool opened = false;
    if (settings.openInBrowser) {
        QCoro::Task<bool> opening = settings.openInBrowser(url);
        try {
            opened = co_await std::move(opening);
        } catch (const std::exception &) {
            // A launcher that throws is treated like one that returns false, so the user gets the
            // same message.
            opened = false;
        }
    }
    if (!opened) {
        throw backend::ApiMessageError(QStringLiteral("Could not open the browser for Google sign-in"));
    }
    // The limit counts from the opened browser, not from the start of the flow. The timer's call
    // is dropped if the result's context is destroyed first.
    QTimer::singleShot(settings.timings.overallLimit, result.context(),
                       [result]() mutable { result.complete(std::nullopt); });
    const std::optional<GoogleAuthCode> code = co_await result.wait();
    // The watcher's deletion is deferred, so it is stopped here rather than left running until
    // then.
    watcher->stop();
    co_return std::optional<GoogleAuthCode>(code);
}

} // namespace account
