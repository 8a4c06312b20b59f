/*
 * Fills the settings from build-time constants, lets a JSON file replace some of them, and keeps
 * the one copy the process reads. Overrides change just the object they are applied to, so
 * current() shows nothing of them until that object goes through setCurrent(). Without that call,
 * readers get the production defaults.
 */
#include "app/shell/app_config.h"

#include "build_config.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace shell {

namespace {
AppConfig &processConfig()
{
    // Built on the first call. setCurrent() assigns into this same object, so a reference taken
    // from current() earlier sees the new values.
    static AppConfig config = AppConfig::productionDefaults();
    return config;
}
} // namespace

AppConfig AppConfig::productionDefaults()
{
    using namespace buildconfig;
    // Designated initialisers must follow the order in which the struct declares its fields.
    return AppConfig{
        .appVersion = QString::fromLatin1(kAppVersion),
        .backendBaseUrl = QUrl(QString::fromLatin1(kBackendBaseUrl)),
        .alternateApiHost = QString::fromLatin1(kAlternateApiHost),
        .productWebDomain = QString::fromLatin1(kProductWebDomain),
        .publicIpEchoUrl = QUrl(QString::fromLatin1(kPublicIpEchoUrl)),
        .reachabilityHost = QString::fromLatin1(kReachabilityHost),
        .googleClientId = QString::fromLatin1(kGoogleClientId),
        .googleAuthorizationHost = QString::fromLatin1(kGoogleAuthorizationHost),
        .loopbackRedirectUri = QUrl(QString::fromLatin1(kLoopbackRedirectUri)),
        .privacyPolicyUrl = QUrl(QString::fromLatin1(kPrivacyPolicyUrl)),
        .contactPageUrl = QUrl(QString::fromLatin1(kContactPageUrl)),
        .tunnelBundleIdentifier = QString::fromLatin1(kTunnelBundleIdentifier),
        .dataDir = {},
    };
}

std::optional<QString> AppConfig::applyOverridesFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("cannot read the configuration file %1: %2").arg(path, file.errorString());
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // Broken JSON gives a null document, which is no object either, so this test covers bad syntax
    // as well as a top-level array. No field has been changed yet.
    if (!document.isObject()) {
        return QStringLiteral("the configuration file %1 is not a JSON object: %2").arg(path, parseError.errorString());
    }
    const QJsonObject json = document.object();
    const auto text = [&json](const char *key, QString &target) {
        // A missing key keeps the present value. A key that holds no string, such as 5 or null,
        // sets an empty text, because toString() converts nothing.
        if (json.contains(QLatin1String(key))) {
            target = json.value(QLatin1String(key)).toString();
        }
    };
    const auto url = [&json](const char *key, QUrl &target) {
        if (json.contains(QLatin1String(key))) {
            target = QUrl(json.value(QLatin1String(key)).toString());
        }
    };
    url("backend_base_url", backendBaseUrl);
    text("alternate_api_host", alternateApiHost);
    text("product_web_domain", productWebDomain);
    url("public_ip_echo_url", publicIpEchoUrl);
    text("reachability_host", reachabilityHost);
    text("google_client_id", googleClientId);
    text("google_authorization_host", googleAuthorizationHost);
    url("loopback_redirect_uri", loopbackRedirectUri);
    url("privacy_policy_url", privacyPolicyUrl);
    url("contact_page_url", contactPageUrl);
    text("tunnel_bundle_identifier", tunnelBundleIdentifier);
    text("data_dir", dataDir);
    return std::nullopt;
}

const AppConfig &AppConfig::current() { return processConfig(); }

void AppConfig::setCurrent(AppConfig config) { processConfig() = std::move(config); }

} // namespace shell
