#include "app/account/auth_service.h"

#include "app/account/device_id_service.h"
#include "app/backend/one_shot_http.h"
#include "app/backend/secret_redaction.h"
#include "app/shell/app_config.h"
#include "app/shell/app_context.h"
#include "app/shell/log_sink.h"
#include "engine/channel_names.h"
#include "engine/plugin_registry.h"

namespace account {

namespace {

QString appVersion() { return shell::AppConfig::current().appVersion; }

} // namespace

AuthService::AuthService(shell::StateGraph &) : AuthService(processEnvironment()) {}

AuthService::AuthService(Environment environment, QObject *parent)
    : QObject(parent), m_environment(std::move(environment))
{
}

AuthService::Environment AuthService::processEnvironment()
{
    return Environment{
        .deviceInfo = []() -> engine::Channel * {
            shell::AppContext *context = shell::AppContext::current();
            return context ? context->plugins().channel(QLatin1String(engine::channels::kDeviceInfo)) : nullptr;
        },
        .deviceId = [] { return getDeviceId(); },
        .publicIpEchoUrl = [] { return shell::AppConfig::current().publicIpEchoUrl; },
        .publicIpLimit = backend::endpoints::kPublicIpLimitAtSignIn,
    };
}

QCoro::Task<DeviceDetails> AuthService::getDeviceDetails() { return deviceDetailsOf(QPointer<AuthService>(this)); }

QCoro::Task<QString> AuthService::getLoginIpAddress() { return loginIpAddressOf(QPointer<AuthService>(this)); }

QCoro::Task<DeviceDetails> AuthService::deviceDetailsOf(QPointer<AuthService> self)
{
    const Environment environment = self->m_environment;
    if (self->m_deviceDetails) {
        DeviceDetails details = *self->m_deviceDetails;
        details.deviceFingerprint = co_await environment.deviceId();
        co_return details;
    }
    std::optional<ComputerFacts> facts;
    try {
        facts = co_await readComputerFacts(QPointer<engine::Channel>(environment.deviceInfo()));
    } catch (const std::exception &error) {
        logSink(QStringLiteral("Error getting device details: ") + backend::loggableErrorText(error));
    }
    const QString fingerprint = co_await environment.deviceId();
    const DeviceDetails details = facts ? DeviceDetails::fromFacts(*facts, fingerprint, appVersion())
                                        : DeviceDetails::unknown(fingerprint, appVersion());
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
        logSink(QStringLiteral("Error getting public IP address: ") + backend::loggableErrorText(error));
    }
    co_return QStringLiteral("null");
}

} // namespace account
