#pragma once

#include "app/account/loopback_listener.h"
#include "app/core/app_config.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <functional>
#include <optional>

namespace core {
class StateGraph;
}

namespace account {

// What the browser's redirect yields, handed to the backend to finish a Google sign-in.
struct GoogleAuthCode {
    QString code;
    QString codeVerifier;
    QString redirectUri;

    friend bool operator==(const GoogleAuthCode &, const GoogleAuthCode &) = default;
};

struct GoogleAuthTimings {
    std::chrono::milliseconds overallLimit{std::chrono::seconds(120)};
    // After the user came back to the app without finishing in the browser.
    std::chrono::milliseconds giveUpAfterReturn{std::chrono::seconds(8)};
};

struct GoogleAuthSettings {
    QString clientId;
    QUrl authorizationEndpoint;
    QUrl redirectUri; // sent to the backend unchanged
    quint16 listenerPort = 8000;
    GoogleAuthTimings timings;
    // Opens the URL in the system browser; false when it could not be opened.
    std::function<QCoro::Task<bool>(QUrl url)> openInBrowser;
    // Hands every change of the application's state to `onChange` while `context` lives.
    std::function<void(QObject *context, std::function<void(Qt::ApplicationState)> onChange)> watchLifecycle;

    // The graph's program: its settings, its URL launcher, the GUI application's states.
    [[nodiscard]] static GoogleAuthSettings of(core::StateGraph &graph);
};

// The authorization endpoint for the configured host: "https://HOST/o/oauth2/v2/auth". A host
// setting written as a URL ("http://127.0.0.1:8787", a local stand-in) keeps its scheme and port.
[[nodiscard]] QUrl googleAuthorizationEndpoint(const core::AppConfig &config);

// The page the browser opens, with the client id, the redirect URI, the S256 challenge and state.
[[nodiscard]] QUrl googleAuthorizationUrl(const GoogleAuthSettings &settings, const QString &challenge,
                                          const QString &state);

// The outcome of the browser's redirect: Completed when its query holds a "code" and the
// "state" this flow sent, Cancelled otherwise.
[[nodiscard]] RedirectOutcome classifyRedirect(const QUrlQuery &query, const QString &state);

// One authorization-code flow with PKCE in the system browser and a loopback redirect. Nothing
// when the user declines, the state does not match, 120 seconds pass or the user gives up by
// returning to the app. Throws ApiMessageError when the listener cannot be opened or the browser
// cannot be started. The listener is closed in every case before this returns.
[[nodiscard]] QCoro::Task<std::optional<GoogleAuthCode>> runGoogleAuthorization(GoogleAuthSettings settings);

} // namespace account
