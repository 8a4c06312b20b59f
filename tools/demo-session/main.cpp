// zembrel-demo-session [--config FILE [--allow-insecure-config]] --secure-store-dir=DIR
//                      [--secure-store-key=file|keyring] [--sign-out]
//
// Signs the local backend's demo user in to the client without a sign-in screen, through the
// client's own sign-in request: on the profile a client started with the same --config and
// --secure-store-dir uses, it first lets the store's start-up migration run, then signs in with
// the demo account's e-mail and password exactly as the sign-in screen does, so the backend
// issues a fresh token and the client stores it. No token or password appears on a command line
// or in a file of its own. With --sign-out the stored tokens are removed instead.
//
// The tool only works on a profile of its own: the store folder is required, its key is the key
// file there unless --secure-store-key says otherwise, and without a "data_dir" in FILE the
// preferences live in that folder too, never in the user's.
// Exit status: 0 when the store holds what was asked, 1 when the store fails, 2 on a usage error.
#include "app/account/auth_controller.h"
#include "app/core/app_config.h"
#include "app/core/log_sink.h"
#include "app/core/state_graph.h"
#include "app/storage/preferences_file.h"
#include "app/storage/secure_storage_service.h"
#include "devbackend/account_data.h"
#include "engine/channel_names.h"
#include "engine/plugin_registry.h"
#include "plugins/device_info/device_info_plugin.h"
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
    std::fputs("usage: zembrel-demo-session [--config FILE [--allow-insecure-config]] --secure-store-dir=DIR\n"
               "                            [--secure-store-key=file|keyring] [--sign-out]\n"
               "  Signs the local backend's demo account in through the client's sign-in request\n"
               "  (or, with --sign-out, removes the stored tokens). FILE, DIR and\n"
               "  --allow-insecure-config are the ones the client is started with.\n",
               stderr);
    return 2;
}

QString latin1(std::string_view text) { return QString::fromLatin1(text.data(), qsizetype(text.size())); }

QCoro::Task<bool> signIn(storage::SecureStorageService service, core::StateGraph *graph)
{
    co_await service.migrateSecureStorage();
    account::AuthController &auth = account::authProvider(*graph);
    co_await auth.login(latin1(devbackend::kDemoEmail), latin1(devbackend::kDemoPassword));
    if (!auth.state().isAuthenticated) {
        std::fprintf(stderr, "The sign-in failed: %s\n", qPrintable(auth.state().error.value_or(QString())));
        co_return false;
    }
    // The service reports a failed write only in its log, so read the token back.
    const std::optional<QString> stored = co_await service.getAccessToken();
    co_return stored.has_value() && stored == auth.state().token;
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
    core::PlainHttp configPlainHttp = core::PlainHttp::LoopbackOnly;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == kSignOutOption) {
            signingOut = true;
        } else if (arguments[i] == kConfigOption && i + 1 < arguments.size()) {
            configFile = arguments[++i];
        } else if (arguments[i] == QLatin1String(core::kAllowInsecureConfigOption)) {
            configPlainHttp = core::PlainHttp::AnyHost;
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
    core::AppConfig config = core::AppConfig::productionDefaults();
    if (!configFile.isEmpty()) {
        if (const auto problem = config.applyOverridesFromFile(configFile, configPlainHttp)) {
            std::fprintf(stderr, "%s\n", qPrintable(*problem));
            return 2;
        }
    }
    if (config.dataDir.isEmpty()) {
        config.dataDir = settings.value->directory;
    }
    // The client started with the same settings keeps its preferences there too.
    storage::preferences_file::useFolder(config.dataDir);

    setLogSink(stderrLogSink()); // the store's own failure lines say why
    engine::PluginRegistry registry;
    auto registrar = registry.registrarFor(QLatin1String(engine::channels::kSecureStorage));
    plugins::registerSecureStoragePlugin(registrar, *settings.value);
    auto deviceInfo = registry.registrarFor(QLatin1String(engine::channels::kDeviceInfo));
    plugins::registerDeviceInfoPlugin(deviceInfo);
    core::StateGraph graph(config, &registry);
    // A sign-in also reloads the catalogue; this tool has no use for it.
    graph.overrideWith<account::AuthController>([](core::StateGraph &app) {
        auto dependencies = account::AuthController::graphDependencies(app);
        dependencies.reloadCatalogue = [] {};
        return std::make_unique<account::AuthController>(dependencies);
    });
    const storage::SecureStorageService service(
        storage::SecureStore(registry.channel(QLatin1String(engine::channels::kSecureStorage))));

    const bool done = QCoro::waitFor(signingOut ? signOut(service) : signIn(service, &graph));
    if (!done) {
        std::fputs(signingOut ? "The stored tokens could not be removed.\n"
                              : "The demo account could not be signed in.\n",
                   stderr);
        return 1;
    }
    std::fputs(signingOut ? "Signed out: no access token is stored.\n"
                          : "Signed in as the local backend's demo user.\n",
               stdout);
    return 0;
}
