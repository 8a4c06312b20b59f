/*
 * Sends one user's account requests to the backend and checks the answers. Password sign-in,
 * sign-up and Google sign-in share one path: signInFields gathers the device fields, a request
 * coroutine adds its own and sends them, and signInAnswer turns failures into one fixed message.
 * Device details and the public address are kept in the object between calls. The coroutines on
 * that path hold the service through a QPointer and copy what they need before waiting, because
 * the service can be destroyed while they are suspended. Password reset, logout and the device
 * calls go without that wrapper.
 */
#include "app/account/auth_service.h"
#include "app/core/json_text.h"

#include "app/backend/backend_api.h"
#include "app/backend/backend_errors.h"
#include "app/backend/http_client.h"
#include "app/backend/json_answer.h"
#include "app/core/app_config.h"
#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"
#include "app/profile/device_id_service.h"
#include "app/profile/device_records.h"
#include "app/profile/sign_in_answer.h"
#include "engine/channel_names.h"
#include "engine/plugin_registry.h"

namespace account {

namespace {

// An empty detail (the computer did not say) goes out as JSON null.
QJsonValue detailValue(const QString &value) { return value.isEmpty() ? QJsonValue() : QJsonValue(value); }

QJsonObject answerObject(const QJsonValue &decoded)
{
    if (!decoded.isObject()) {
        throw std::runtime_error("the answer is not a JSON object");
    }
    return decoded.toObject();
}

QCoro::Task<backend::HttpResponse> sendRequest(backend::HttpRequest request)
{
    QCoro::Task<backend::HttpResponse> sending = backend::http::fetch(std::move(request));
    co_return co_await std::move(sending);
}

// Not a coroutine itself: the request is built from the references before this returns, and
// sendRequest then owns it by value. The config and endpoint therefore have to live only for the
// call, not until the answer arrives.
QCoro::Task<backend::HttpResponse> send(const core::AppConfig &config, const backend::Endpoint &endpoint,
                                        backend::HttpHeaders headers, std::optional<QJsonObject> body,
                                        QString pathArgument = {})
{
    return sendRequest(backend::endpointRequest(config, endpoint, std::move(headers), std::move(body), pathArgument));
}

// An account request (sign-in, sign-up, reset) with the common headers, bounded by `limit`.
QCoro::Task<backend::HttpResponse> sendAccountRequest(const core::AppConfig &config, const backend::Endpoint &endpoint,
                                                      QJsonObject body, std::chrono::milliseconds limit)
{
    backend::HttpRequest request =
        backend::endpointRequest(config, endpoint, backend::commonHeaders(config), std::move(body));
    request.timeLimit = limit;
    return sendRequest(std::move(request));
}

// Runs a sign-in request: a refused version passes unchanged; any other failure is logged
// under `logPrefix` and replaced by ApiMessageError `failure`.
QCoro::Task<QJsonObject> signInAnswer(QCoro::Task<QJsonObject> request, QString logPrefix, QString failure)
{
    // A failure inside the passed coroutine is stored in its task and rethrown by this co_await,
    // so the handlers see it even when the request failed before this function began.
    try {
        co_return co_await std::move(request);
    } catch (const backend::UnsupportedVersionError &) {
        // Has to stay ahead of the general handler, since handlers are tried in order; callers can
        // then still tell a refused version from other failures.
        throw;
    } catch (const std::exception &error) {
        logSink(logPrefix + core::loggableErrorText(error));
    }
    throw backend::ApiMessageError(failure);
}

QJsonObject cancelledGoogleAnswer()
{
    // googleRequest returns this as an ordinary answer, so signInAnswer passes it on and logs
    // nothing.
    return QJsonObject{
        {QStringLiteral("status"), false}, {QStringLiteral("cancelled"), true}, {QStringLiteral("message"), QString()}};
}

} // namespace

AuthService::AuthService(core::StateGraph &graph) : AuthService(graphEnvironment(graph)) {}

AuthService::AuthService(Environment environment, QObject *parent)
    : QObject(parent), m_environment(std::move(environment))
{
}

AuthService::Environment AuthService::graphEnvironment(core::StateGraph &graph)
{
    // The settings, the channel pointer and the echo address are taken once, here; a later change
    // in the graph's settings does not reach these copies. The channel sits in a QPointer, so the
    // function gives null after the channel is destroyed instead of a dangling pointer.
    return Environment{
        .config = graph.config(),
        .deviceInfo = [channel = QPointer<engine::Channel>(graph.plugins().channel(
                           QLatin1String(engine::channels::kDeviceInfo)))]() -> engine::Channel * { return channel; },
        .deviceId = profile::deviceIdReader(graph),
        .refreshDeviceId = profile::deviceIdRefresher(graph),
        .authorizeWithGoogle = [google = GoogleAuthSettings::of(graph)] { return runGoogleAuthorization(google); },
        .publicIpEchoUrl = [url = graph.config().publicIpEchoUrl] { return url; },
        .publicIpLimit = backend::endpoints::kPublicIpLimitAtSignIn,
        .accountRequestLimit = kAccountRequestLimit,
    };
}

QCoro::Task<profile::DeviceDetails> AuthService::getDeviceDetails()
{
    return deviceDetailsOf(QPointer<AuthService>(this));
}

QCoro::Task<QString> AuthService::getLoginIpAddress() { return loginIpAddressOf(QPointer<AuthService>(this)); }

QCoro::Task<profile::DeviceDetails> AuthService::deviceDetailsOf(QPointer<AuthService> self)
{
    // The copy keeps the environment's functions alive across the waits, even when the service
    // goes away meanwhile.
    const Environment environment = self->m_environment;
    if (self->m_deviceDetails) {
        // The kept record is copied and its fingerprint replaced by the id as it is now, so a
        // changed device id shows without reading the computer facts again.
        profile::DeviceDetails details = *self->m_deviceDetails;
        details.deviceFingerprint = co_await environment.deviceId();
        co_return details;
    }
    std::optional<profile::ComputerFacts> facts;
    try {
        facts = co_await profile::readComputerFacts(QPointer<engine::Channel>(environment.deviceInfo()));
    } catch (const std::exception &error) {
        logSink(QStringLiteral("Error getting device details: ") + core::loggableErrorText(error));
    }
    // Outside the try block, so a failing device id read reaches the caller, while failing facts
    // only lead to the unknown() record.
    const QString fingerprint = co_await environment.deviceId();
    const profile::DeviceDetails details =
        facts ? profile::DeviceDetails::fromFacts(*facts, fingerprint, environment.config.appVersion)
              : profile::DeviceDetails::unknown(fingerprint, environment.config.appVersion);
    // The service may have gone during the waits; the caller still gets the details, they are just
    // not kept. The unknown() record is kept as well, so failed facts are not asked for again.
    if (self) {
        self->m_deviceDetails = details;
    }
    co_return details;
}

QCoro::Task<QString> AuthService::loginIpAddressOf(QPointer<AuthService> self)
{
    if (self->m_loginIpAddress) {
        // A copy: QCoro moves from what co_return is handed, which would empty the cache.
        co_return QString(*self->m_loginIpAddress);
    }
    const Environment environment = self->m_environment;
    try {
        const backend::HttpHeaders headers{
            {QStringLiteral("User-Agent"), QLatin1String(backend::endpoints::kPublicIpUserAgent)}};
        const backend::HttpResponse response =
            co_await backend::http::get(environment.publicIpEchoUrl(), headers, environment.publicIpLimit);
        const backend::BodyText body = response.bodyText();
        const QString address = body.ok() ? body.text.trimmed() : QString();
        if (response.statusCode == 200 && !address.isEmpty()) {
            if (self) {
                self->m_loginIpAddress = address;
            }
            co_return address;
        }
    } catch (const std::exception &error) {
        logSink(QStringLiteral("Error getting public IP address: ") + core::loggableErrorText(error));
    }
    // Reached after another status, an empty or undecodable body, or an exception. This is a
    // four-letter text, so ip_address then holds the string "null", whereas an empty device detail
    // is sent as JSON null.
    co_return QStringLiteral("null");
}

QCoro::Task<QJsonObject> AuthService::signInFields(QPointer<AuthService> self, bool withIpAddress)
{
    const Environment environment = self->m_environment;
    // This one id fills both device_id and device_fingerprint below; the fingerprint inside the
    // details is not used here.
    const QString id = co_await environment.refreshDeviceId();
    // Each wait can outlast the service, so self is checked before it is used again. The exception
    // ends in signInAnswer, which reports the operation's fixed failure message.
    if (!self) {
        throw std::runtime_error("the account service is gone");
    }
    const profile::DeviceDetails details = co_await self->getDeviceDetails();
    QJsonObject fields{
        {QStringLiteral("device_id"), id},
        {QStringLiteral("device_name"), detailValue(details.deviceName)},
        {QStringLiteral("device_model"), detailValue(details.deviceModel)},
        {QStringLiteral("platform"), detailValue(details.platform)},
        {QStringLiteral("os"), detailValue(details.os)},
        {QStringLiteral("device_type"), detailValue(details.deviceType)},
        {QStringLiteral("device_fingerprint"), id},
        {QStringLiteral("app_version"), details.appVersion},
    };
    if (withIpAddress) {
        if (!self) {
            throw std::runtime_error("the account service is gone");
        }
        fields.insert(QStringLiteral("ip_address"), co_await self->getLoginIpAddress());
    }
    co_return QJsonObject(fields);
}

QCoro::Task<QJsonObject> AuthService::login(QString email, QString password)
{
    return signInAnswer(loginRequest(QPointer<AuthService>(this), std::move(email), std::move(password)),
                        QStringLiteral("Login error: "), QStringLiteral("Failed to login"));
}

QCoro::Task<QJsonObject> AuthService::loginRequest(QPointer<AuthService> self, QString email, QString password)
{
    // The limit and config are copied up front because signInFields waits, after which self may be
    // null and is not touched again here.
    const std::chrono::milliseconds limit = self->m_environment.accountRequestLimit;
    const core::AppConfig config = self->m_environment.config;
    QJsonObject body = co_await signInFields(self, true);
    body.insert(QStringLiteral("email"), email);
    body.insert(QStringLiteral("password"), password);
    const backend::HttpResponse response = co_await sendAccountRequest(config, backend::endpoints::kLogin, body, limit);
    co_return answerObject(backend::checkedJsonBody(response));
}

QCoro::Task<QJsonObject> AuthService::signup(QString email, QString name, QString password)
{
    return signInAnswer(
        signupRequest(QPointer<AuthService>(this), std::move(email), std::move(name), std::move(password)),
        QStringLiteral("Register error: "), QStringLiteral("Failed to register"));
}

QCoro::Task<QJsonObject> AuthService::signupRequest(QPointer<AuthService> self, QString email, QString name,
                                                    QString password)
{
    const std::chrono::milliseconds limit = self->m_environment.accountRequestLimit;
    const core::AppConfig config = self->m_environment.config;
    QJsonObject body = co_await signInFields(self, false);
    // Only the space character goes: "Ann Mary Lee" becomes "AnnMaryLee", while a tab would stay.
    body.insert(QStringLiteral("name"), QString(name).remove(QLatin1Char(' ')));
    body.insert(QStringLiteral("email"), email);
    body.insert(QStringLiteral("password"), password);
    body.insert(QStringLiteral("password_confirmation"), password);
    const backend::HttpResponse response =
        co_await sendAccountRequest(config, backend::endpoints::kSignup, body, limit);
    co_return answerObject(backend::checkedJsonBody(response));
}

QCoro::Task<QJsonObject> AuthService::forgotPassword(QString email)
{
    const QJsonObject body{{QStringLiteral("email"), email}};
    // The members are read only while the request is being built, so nothing after the wait
    // touches the service.
    const backend::HttpResponse response = co_await sendAccountRequest(
        m_environment.config, backend::endpoints::kForgotPassword, body, m_environment.accountRequestLimit);
    const QJsonObject answer = backend::asJsonObject(backend::checkedJsonBody(response));
    if (response.statusCode != 200) {
        // A message of another type, say a number, or a missing one gives the fixed text. The
        // exception leaves unlogged, since this method does not go through signInAnswer.
        const QJsonValue message = answer.value(QLatin1String("message"));
        throw backend::ApiMessageError(
            message.isString() ? message.toString() : QStringLiteral("Failed to send reset email. Please try again."));
    }
    co_return QJsonObject(answer);
}

QCoro::Task<QJsonObject> AuthService::signInWithGoogle()
{
    return signInAnswer(googleRequest(QPointer<AuthService>(this)), QStringLiteral("Google sign in error: "),
                        QStringLiteral("Failed to sign in with Google"));
}

QCoro::Task<QJsonObject> AuthService::googleRequest(QPointer<AuthService> self)
{
    const Environment environment = self->m_environment;
    // Runs first because it can end without a code: no device field is gathered and nothing is
    // sent to the backend until a code exists.
    const std::optional<GoogleAuthCode> code = co_await environment.authorizeWithGoogle();
    if (!code) {
        co_return cancelledGoogleAnswer();
    }
    if (!self) {
        throw std::runtime_error("the account service is gone");
    }
    const std::chrono::milliseconds limit = environment.accountRequestLimit;
    QJsonObject body = co_await signInFields(self, true);
    body.insert(QStringLiteral("code"), code->code);
    // In the OAuth code exchange the verifier and the redirect address must be those the
    // authorization was started with, so both travel with the code.
    body.insert(QStringLiteral("code_verifier"), code->codeVerifier);
    body.insert(QStringLiteral("redirect_uri"), code->redirectUri);
    const backend::HttpResponse response =
        co_await sendAccountRequest(environment.config, backend::endpoints::kGoogleLogin, body, limit);
    co_return answerObject(backend::checkedJsonBody(response));
}

QCoro::Task<> AuthService::serverLogout(QString token)
{
    if (token.isEmpty()) {
        co_return;
    }
    try {
        const backend::HttpResponse response =
            co_await send(m_environment.config, backend::endpoints::kLogout,
                          backend::authHeaders(m_environment.config, token), std::nullopt);
        // The status is not looked at: a refusal by the server counts as done, and only an
        // exception is logged.
        Q_UNUSED(response)
    } catch (const std::exception &error) {
        logSink(QStringLiteral("Server logout error (non-fatal): ") + core::loggableErrorText(error));
    }
}

QCoro::Task<QJsonArray> AuthService::fetchDevices(QString accessToken, QString localDeviceId, QString localFingerprint)
{
    const backend::HttpResponse response =
        co_await send(m_environment.config, backend::endpoints::kDevices,
                      backend::authHeaders(m_environment.config, accessToken), std::nullopt);
    const QJsonValue body = backend::checkedJsonBody(response);
    if (response.statusCode != 200) {
        // Unlike in forgotPassword, a message that is not a text is converted to one; with
        // {"message": null} or no message at all the fixed text is used.
        const QJsonValue message = backend::asJsonObject(body).value(QLatin1String("message"));
        throw backend::ApiMessageError(message.isUndefined() || message.isNull()
                                           ? QStringLiteral("Failed to load devices")
                                           : core::jsonText(message));
    }
    co_return profile::normaliseDevices(body, localDeviceId, localFingerprint);
}

QCoro::Task<QJsonObject> AuthService::removeDevice(qint64 deviceId, QString accessToken)
{
    const QString id = QString::number(deviceId);
    logSink(QStringLiteral("removeDevice → DELETE ")
            + backend::endpointUrl(m_environment.config, backend::endpoints::kRemoveDevice, id).toString());
    const backend::HttpResponse response =
        co_await send(m_environment.config, backend::endpoints::kRemoveDevice,
                      backend::authHeaders(m_environment.config, accessToken), std::nullopt, id);
    // The body is decoded with decodeJsonBody below, so the version check is a step of its own; it
    // comes ahead of decoding and runs even when the body is empty.
    backend::throwIfUnsupportedVersion(response.statusCode, backend::bodyTextOrEmpty(response));
    // An empty or blank body becomes an empty object, so a bare 204 ends in success with no
    // fields.
    const QJsonObject answer =
        response.body.trimmed().isEmpty() ? QJsonObject() : answerObject(backend::decodeJsonBody(response));
    const QJsonValue message = answer.value(QLatin1String("message"));
    const bool hasMessage = !message.isUndefined() && !message.isNull();
    if (response.statusCode < 200 || response.statusCode > 299) {
        throw backend::ApiMessageError(
            hasMessage ? core::jsonText(message)
                       : QStringLiteral("Failed to remove device (HTTP %1)").arg(response.statusCode));
    }
    // A 2xx answer can still report failure. Only the JSON boolean false matches; a missing
    // status, 0 or the text "false" passes as success.
    if (answer.value(QLatin1String("status")) == QJsonValue(false)) {
        throw backend::ApiMessageError(hasMessage ? core::jsonText(message)
                                                  : QStringLiteral("Device remove returned status false"));
    }
    co_return QJsonObject(answer);
}

} // namespace account
