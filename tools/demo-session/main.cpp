// zembrel-demo-session [--config FILE] --secure-store-dir=DIR [--secure-store-key=file|keyring] [--sign-out]
//
// Signs the local backend's demo user in to the client without a sign-in screen, the way a
// sign-in would: on the profile a client started with the same --config and --secure-store-dir
// uses, it first lets the store's start-up migration run, then stores the backend's demo access
// token. The token never appears on a command line or in a file of its own. With --sign-out the
// stored tokens are removed instead.
//
// The tool only works on a profile of its own: the store folder is required, its key is the key
// file there unless --secure-store-key says otherwise, and without a "data_dir" in FILE the
// preferences live in that folder too, never in the user's.
// Exit status: 0 when the store holds what was asked, 1 when the store fails, 2 on a usage error.
#include "app/shell/app_config.h"
#include "app/shell/log_sink.h"
#include "app/storage/secure_storage_service.h"
#include "devbackend/server.h"
#include "engine/channel_names.h"
#include "engine/plugin_registry.h"
#include "plugins/secure_storage/secure_storage_plugin.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <algorithm>
#include <cstdio>

namespace {

const QString kConfigOption = QStringLiteral("--config");
const QString kSignOutOption = QStringLiteral("--sign-out");
const QStringList kStoreOptionPrefixes{QStringLiteral("--secure-store-dir="), QStringLiteral("--secure-store-key=")};

int usage()
{
    std::fputs("usage: zembrel-demo-session [--config FILE] --secure-store-dir=DIR [--secure-store-key=file|keyring]\n"
               "                            [--sign-out]\n"
               "  Stores the local backend's demo access token in the client's encrypted store\n"
               "  (or, with --sign-out, removes the stored tokens). FILE and DIR are the ones\n"
               "  the client is started with.\n",
               stderr);
    return 2;
}

QCoro::Task<bool> signIn(storage::SecureStorageService service)
{
    co_await service.migrateSecureStorage();
    const QString demoToken =
        QString::fromUtf8(devbackend::kDemoAccessToken.data(), qsizetype(devbackend::kDemoAccessToken.size()));
    co_await service.saveTokens(demoToken, QString());
    // The service reports a failed write only in its log, so read the token back.
    const std::optional<QString> stored = co_await service.getAccessToken();
    co_return stored == demoToken;
}

QCoro::Task<bool> signOut(storage::SecureStorageService service)
{
    co_await service.deleteTokens();
    const std::optional<QString> stored = co_await service.getAccessToken();
    co_return !stored.has_value();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    bool signingOut = false;
    QString configFile;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == kSignOutOption) {
            signingOut = true;
        } else if (arguments[i] == kConfigOption && i + 1 < arguments.size()) {
            configFile = arguments[++i];
        } else if (std::none_of(kStoreOptionPrefixes.begin(), kStoreOptionPrefixes.end(),
                                [&](const QString &prefix) { return arguments[i].startsWith(prefix); })) {
            return usage();
        }
    }
    const auto settings = plugins::parseSecureStorageArguments(arguments);
    if (!settings.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(settings.error));
        return usage();
    }
    if (settings.value->directory.isEmpty()) {
        std::fputs("--secure-store-dir is required: the tool never touches the user's own store.\n", stderr);
        return usage();
    }
    shell::AppConfig config = shell::AppConfig::current();
    if (!configFile.isEmpty()) {
        if (const auto problem = config.applyOverridesFromFile(configFile)) {
            std::fprintf(stderr, "%s\n", qPrintable(*problem));
            return 2;
        }
    }
    if (config.dataDir.isEmpty()) {
        config.dataDir = settings.value->directory;
    }
    shell::AppConfig::setCurrent(config);

    setLogSink(stderrLogSink()); // the store's own failure lines say why
    engine::PluginRegistry registry;
    auto registrar = registry.registrarFor(QLatin1String(engine::channels::kSecureStorage));
    plugins::registerSecureStoragePlugin(registrar, *settings.value);
    const storage::SecureStorageService service(
        storage::SecureStore(registry.channel(QLatin1String(engine::channels::kSecureStorage))));

    const bool done = QCoro::waitFor(signingOut ? signOut(service) : signIn(service));
    if (!done) {
        std::fputs(signingOut ? "The stored tokens could not be removed.\n"
                              : "The demo access token could not be stored.\n",
                   stderr);
        return 1;
    }
    std::fputs(signingOut ? "Signed out: no access token is stored.\n"
                          : "Signed in as the local backend's demo user.\n",
               stdout);
    return 0;
}
