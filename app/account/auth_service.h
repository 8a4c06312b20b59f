#pragma once

#include "app/account/google_authorization.h"
#include "app/backend/backend_api.h"
#include "app/core/app_config.h"
#include "app/profile/device_details.h"

#include <QJsonArray>
#include <QJsonObject>

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace engine {
class Channel;
}

namespace core {
class StateGraph;
}

namespace account {

// The longest the sign-in, sign-up, Google sign-in and password-reset requests may take. One
// account operation runs at a time, so a request that never answered would otherwise keep the
// user from signing in for good.
inline constexpr std::chrono::milliseconds kAccountRequestLimit = std::chrono::seconds(30);

// Account requests of the signed-in user's session. One per process (a state container), so the
// device details and the public address it found last for the whole run.
class AuthService final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthService)
public:
    struct Environment {
        core::AppConfig config = core::AppConfig::productionDefaults(); // the backend, the app version
        std::function<engine::Channel *()> deviceInfo;                  // the "device_info" channel
        std::function<QCoro::Task<QString>()> deviceId;                 // the install device id
        std::function<QCoro::Task<QString>()> refreshDeviceId;          // the same, reloaded before a sign-in
        // One Google authorization in the browser (runGoogleAuthorization for the running app).
        std::function<QCoro::Task<std::optional<GoogleAuthCode>>()> authorizeWithGoogle;
        std::function<QUrl()> publicIpEchoUrl;
        std::chrono::milliseconds publicIpLimit = backend::endpoints::kPublicIpLimitAtSignIn;
        std::chrono::milliseconds accountRequestLimit = kAccountRequestLimit;
    };

    // The running app's: its plug-ins, its device id and its settings.
    explicit AuthService(core::StateGraph &graph);
    explicit AuthService(Environment environment, QObject *parent = nullptr);

    // This computer's description; read once, then reused with the current device id.
    [[nodiscard]] QCoro::Task<profile::DeviceDetails> getDeviceDetails();

    // The public address the echo service sees, or "null" when it cannot tell (not kept, so the
    // next sign-in asks again).
    [[nodiscard]] QCoro::Task<QString> getLoginIpAddress();

    // POST "/api/login": the decoded answer object whatever its status. A refused version
    // passes as UnsupportedVersionError; any other failure (the request's time limit passing
    // among them) becomes ApiMessageError "Failed to login".
    [[nodiscard]] QCoro::Task<QJsonObject> login(QString email, QString password);
    // POST "/api/signup" (no IP address; the name without spaces); failures as login, with
    // "Failed to register".
    [[nodiscard]] QCoro::Task<QJsonObject> signup(QString email, QString name, QString password);
    // POST "/api/forgot-password": the answer object on status 200; another status fails with
    // its "message" or "Failed to send reset email. Please try again.".
    [[nodiscard]] QCoro::Task<QJsonObject> forgotPassword(QString email);
    // A Google authorization, then POST "/api/login/google" with its code. Without a code:
    // {"status": false, "cancelled": true, "message": ""}. Failures become ApiMessageError
    // "Failed to sign in with Google" (a refused version passes unchanged).
    [[nodiscard]] QCoro::Task<QJsonObject> signInWithGoogle();
    // POST "/api/logout" for `token` (10-second limit) when it is not empty; never fails.
    [[nodiscard]] QCoro::Task<> serverLogout(QString token);

    // GET "/api/devices", normalised (normaliseDevices) around this computer's id and fingerprint.
    [[nodiscard]] QCoro::Task<QJsonArray> fetchDevices(QString accessToken, QString localDeviceId,
                                                       QString localFingerprint);
    // DELETE "/api/devices/ID/remove": the decoded answer; fails with ApiMessageError.
    [[nodiscard]] QCoro::Task<QJsonObject> removeDevice(qint64 deviceId, QString accessToken);

    // The graph's program: its plug-ins, its device id and its settings.
    [[nodiscard]] static Environment graphEnvironment(core::StateGraph &graph);

private:
    // The device fields every sign-in request carries, plus the ip address when given.
    static QCoro::Task<QJsonObject> signInFields(QPointer<AuthService> self, bool withIpAddress);
    static QCoro::Task<QJsonObject> loginRequest(QPointer<AuthService> self, QString email, QString password);
    static QCoro::Task<QJsonObject> signupRequest(QPointer<AuthService> self, QString email, QString name,
                                                  QString password);
    static QCoro::Task<QJsonObject> googleRequest(QPointer<AuthService> self);

    static QCoro::Task<profile::DeviceDetails> deviceDetailsOf(QPointer<AuthService> self);
    static QCoro::Task<QString> loginIpAddressOf(QPointer<AuthService> self);

    Environment m_environment;
    std::optional<profile::DeviceDetails> m_deviceDetails;
    std::optional<QString> m_loginIpAddress;
};

} // namespace account
