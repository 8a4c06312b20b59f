/*
 * Reads the settings of the two plug-ins that take options from the argument list, and later
 * connects nine plug-ins to their channels. parsePluginOptions() yields either a complete set of
 * settings or one error text; registerPlugins() passes those settings to secure storage and
 * WireGuard, while the others receive only a registrar.
 */
#include "runner/plugin_registration.h"

#include "engine/channel_names.h"
#include "engine/plugin_registry.h"
#include "plugins/connectivity/connectivity_plugin.h"
#include "plugins/device_info/device_info_plugin.h"
#include "plugins/power/power_plugin.h"
#include "plugins/screen/screen_plugin.h"
#include "plugins/secure_storage/secure_storage_plugin.h"
#include "plugins/tray/tray_plugin.h"
#include "plugins/url_launcher/url_launcher_plugin.h"
#include "plugins/window_manager/window_manager_plugin.h"
#include "plugins/wireguard/wireguard_plugin.h"

namespace runner {

engine::ParseResult<PluginOptions> parsePluginOptions(const QStringList &arguments)
{
    using Result = engine::ParseResult<PluginOptions>;
    // Secure storage is parsed first, so when the options of both plug-ins are malformed, its
    // error is the one reported.
    const auto secureStorage = plugins::parseSecureStorageArguments(arguments);
    if (!secureStorage.ok()) {
        return Result::failure(secureStorage.error);
    }
    const auto wireGuard = plugins::parseWireGuardArguments(arguments);
    if (!wireGuard.ok()) {
        return Result::failure(wireGuard.error);
    }
    // Both results have passed ok() by now, which is the condition for reading their values.
    return Result::success(PluginOptions{.secureStorage = *secureStorage.value, .wireGuard = *wireGuard.value});
}

void registerPlugins(engine::PluginRegistry &registry, const PluginOptions &options)
{
    using namespace engine::channels;
    // The lambda holds the registry by reference and QLatin1String only wraps the name, so neither
    // may be used beyond the life of what it points to.
    auto registrar = [&registry](const char *name) { return registry.registrarFor(QLatin1String(name)); };

    auto connectivity = registrar(kConnectivity);
    plugins::registerConnectivityPlugin(connectivity);
    auto secureStorage = registrar(kSecureStorage);
    plugins::registerSecureStoragePlugin(secureStorage, options.secureStorage);
    auto deviceInfo = registrar(kDeviceInfo);
    plugins::registerDeviceInfoPlugin(deviceInfo);
    auto screen = registrar(kScreen);
    plugins::registerScreenPlugin(screen);
    auto tray = registrar(kTray);
    plugins::registerTrayPlugin(tray);
    auto urlLauncher = registrar(kUrlLauncher);
    plugins::registerUrlLauncherPlugin(urlLauncher);
    auto windowManager = registrar(kWindowManager);
    plugins::registerWindowManagerPlugin(windowManager);
    auto wireGuard = registrar(kWireGuard);
    plugins::registerWireGuardPlugin(wireGuard, options.wireGuard);
    auto power = registrar(kPower);
    plugins::registerPowerPlugin(power);
}

} // namespace runner
