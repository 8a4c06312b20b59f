#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace shell {

// Build-time settings with production defaults. Development and tests may override any of
// them with a JSON file named on the command line (--config FILE); nothing else changes them.
struct AppConfig {
    QString appVersion;
    QUrl backendBaseUrl;
    QString alternateApiHost;
    QString productWebDomain;
    QUrl publicIpEchoUrl;
    QString reachabilityHost;
    QString googleClientId;
    QString googleAuthorizationHost;
    QUrl loopbackRedirectUri;
    QUrl privacyPolicyUrl;
    QUrl contactPageUrl;
    QString tunnelBundleIdentifier;
    // Where per-user files live; empty means the platform's per-user locations.
    QString dataDir;

    [[nodiscard]] static AppConfig productionDefaults();

    // Applies the overrides of a JSON object file; returns an error text on failure.
    [[nodiscard]] std::optional<QString> applyOverridesFromFile(const QString &path);

    // The settings the running process uses.
    [[nodiscard]] static const AppConfig &current();
    static void setCurrent(AppConfig config);
};

} // namespace shell
