#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace core {

// Build-time settings with production defaults. Development and tests may override any of
// them with a JSON file named on the command line (--config FILE); nothing else changes them.
// The program's settings travel with its state graph (StateGraph::config()).

// Whether a configuration file may point the client at another computer over plain http. A
// file is just as easy to slip onto a command line as to write, so by default such an address
// is refused: only https, or plain http to this computer itself, is taken.
enum class PlainHttp { LoopbackOnly, AnyHost };

// The command-line option that lets a configuration file use plain http to any host.
inline constexpr auto kAllowInsecureConfigOption = "--allow-insecure-config";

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

    // Applies the overrides of a JSON object file; returns an error text on failure, in which
    // case nothing is applied.
    [[nodiscard]] std::optional<QString> applyOverridesFromFile(const QString &path, PlainHttp plainHttp);
};

} // namespace core
