/*
 * Builds the settings from build-time constants and lets a JSON file replace them. Overrides are
 * written to a copy, each address being checked for plain http on the way, and the copy replaces
 * the live settings as the last step. An unreadable file, a document that is not an object or a
 * refused address therefore leaves the settings as they were.
 */
#include "app/core/app_config.h"

#include "build_config.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>

namespace core {

namespace {
// 127.0.0.0/8, ::1 and the name every computer gives itself: a request there never leaves it.
bool isLoopbackHost(const QString &host)
{
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

QString plainHttpRefusal(const QString &path, const char *key, const QUrl &address)
{
    // The four values go in through one arg() call, so a "%2" inside the path is not taken for a
    // placeholder.
    return QStringLiteral("the configuration file %1 sets %2 to plain http on \"%3\", which is not this computer: "
                          "use https or a loopback address, or start with %4")
        .arg(path, QLatin1String(key), address.host(), QLatin1String(kAllowInsecureConfigOption));
}
} // namespace

AppConfig AppConfig::productionDefaults()
{
    using namespace buildconfig;
    // Designated initializers must follow the order of the fields in the struct; a new field goes
    // at the matching place in both.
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

std::optional<QString> AppConfig::applyOverridesFromFile(const QString &path, PlainHttp plainHttp)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("cannot read the configuration file %1: %2").arg(path, file.errorString());
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isObject()) {
        return QStringLiteral("the configuration file %1 is not a JSON object: %2").arg(path, parseError.errorString());
    }
    const QJsonObject json = document.object();
    AppConfig updated = *this;
    std::optional<QString> refusal;
    const auto check = [&](const char *key, const QUrl &address) {
        const bool elsewhereInPlainText = address.scheme() == QLatin1String("http") && !isLoopbackHost(address.host());
        if (plainHttp == PlainHttp::LoopbackOnly && elsewhereInPlainText && !refusal) {
            refusal = plainHttpRefusal(path, key, address);
        }
    };
    // An absent key keeps the current value. A key that is present but holds no string sets an
    // empty text.
    const auto text = [&json](const char *key, QString &target) {
        if (json.contains(QLatin1String(key))) {
            target = json.value(QLatin1String(key)).toString();
        }
    };
    const auto url = [&json, &check](const char *key, QUrl &target) {
        if (json.contains(QLatin1String(key))) {
            target = QUrl(json.value(QLatin1String(key)).toString());
            check(key, target);
        }
    };
    // A bare host name is always reached over https; only a full address can ask for plain http.
    const auto hostOrUrl = [&json, &text, &check](const char *key, QString &target) {
        text(key, target);
        if (json.contains(QLatin1String(key)) && target.contains(QLatin1String("://"))) {
            check(key, QUrl(target));
        }
    };
    // The order here decides which address an error names when several are refused. appVersion has
    // no key, so a file cannot change it.
    url("backend_base_url", updated.backendBaseUrl);
    text("alternate_api_host", updated.alternateApiHost);
    text("product_web_domain", updated.productWebDomain);
    url("public_ip_echo_url", updated.publicIpEchoUrl);
    text("reachability_host", updated.reachabilityHost);
    text("google_client_id", updated.googleClientId);
    hostOrUrl("google_authorization_host", updated.googleAuthorizationHost);
    url("loopback_redirect_uri", updated.loopbackRedirectUri);
    url("privacy_policy_url", updated.privacyPolicyUrl);
    url("contact_page_url", updated.contactPageUrl);
    text("tunnel_bundle_identifier", updated.tunnelBundleIdentifier);
    text("data_dir", updated.dataDir);
    if (refusal) {
        return refusal;
    }
    *this = std::move(updated);
    return std::nullopt;
}

} // namespace core
