#include "plugins/wireguard/wireguard_plugin.h"

#include "plugins/wireguard/simulated_tunnel.h"
#include "plugins/wireguard/system_tunnel.h"
#include "plugins/wireguard/tunnel_backend.h"
#include "plugins/wireguard/unavailable_tunnel.h"

#include "engine/channel_error.h"
#include "engine/channel_names.h"

#include <QPointer>

namespace plugins {

namespace {

using wireguard::TunnelBackend;

wireguard::TunnelBackend *createBackend(const WireGuardSettings &settings, QObject *parent)
{
    switch (settings.backend) {
    case WireGuardBackend::simulated:
        return new wireguard::SimulatedTunnel(settings.simulated, parent);
    case WireGuardBackend::system:
        return new wireguard::SystemTunnel(settings.helperSocketPath, {}, parent);
    case WireGuardBackend::unavailable:
        break;
    }
    return new wireguard::UnavailableTunnel(parent);
}

QString textOf(const QVariantMap &arguments, const char *key) { return arguments.value(QLatin1String(key)).toString(); }

QCoro::Task<QVariant> handle(QPointer<TunnelBackend> backend, QString operation, QVariantMap arguments)
{
    if (!backend) {
        throw engine::ChannelError(QStringLiteral("The WireGuard tunnel plug-in has shut down."));
    }
    // Requests are built before their co_await: GCC 12 may destroy temporaries of an awaited
    // expression twice.
    if (operation == QLatin1String("initialize")) {
        wireguard::TunnelInitialization initialization{
            .localizedDescription = textOf(arguments, "localizedDescription"),
            .serviceName = textOf(arguments, "win32ServiceName"),
        };
        co_await backend->initialize(std::move(initialization));
        co_return QVariant{};
    }
    if (operation == QLatin1String("start")) {
        wireguard::TunnelStartRequest request{
            .serverAddress = textOf(arguments, "serverAddress"),
            .wgQuickConfig = textOf(arguments, "wgQuickConfig"),
            .providerBundleIdentifier = textOf(arguments, "providerBundleIdentifier"),
            .killSwitch = arguments.value(QStringLiteral("killSwitch")).toBool(),
        };
        co_await backend->start(std::move(request));
        co_return QVariant{};
    }
    if (operation == QLatin1String("stop")) {
        co_await backend->stop();
        co_return QVariant{};
    }
    if (operation == QLatin1String("stage")) {
        co_return QVariant(backend->stage());
    }
    throw engine::ChannelError(QStringLiteral("The WireGuard tunnel plug-in has no operation \"%1\".").arg(operation));
}

} // namespace

void registerWireGuardPlugin(engine::PluginRegistrar &registrar, const WireGuardSettings &settings)
{
    const QPointer<TunnelBackend> backend = createBackend(settings, registrar.lifetime());
    registrar.channel(QLatin1String(engine::channels::kWireGuard))
        ->setHandler([backend](QString operation, QVariantMap arguments) {
            return handle(backend, std::move(operation), std::move(arguments));
        });
}

} // namespace plugins
