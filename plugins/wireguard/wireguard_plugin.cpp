/*
 * Answers calls on the WireGuard channel by passing each to a single TunnelBackend, and turns that
 * back-end's signals into channel events. The back-end is chosen once, at registration; from then
 * on a call goes through the coroutine `handle`, which picks values out of the argument map,
 * builds a typed request and awaits the back-end. A configuration text is stripped of its command
 * keys on this path, before a back-end sees it. Nothing is remembered between calls here, so
 * tunnel state is the back-end's alone. Refusals made here are thrown as engine::ChannelError.
 */
#include "plugins/wireguard/wireguard_plugin.h"

#include "plugins/wireguard/command_key_filter.h"
#include "plugins/wireguard/simulated_tunnel.h"
#include "plugins/wireguard/system_tunnel.h"
#include "plugins/wireguard/tunnel_backend.h"
#include "plugins/wireguard/unavailable_tunnel.h"

#include "engine/channel_error.h"
#include "engine/channel_names.h"
#include "engine/channels/wireguard_channel.h"

#include "tunneld/tunnel_protocol.h"

#include <QLoggingCategory>
#include <QPointer>

namespace plugins {

namespace {

Q_LOGGING_CATEGORY(lcWireGuard, "zembrel.wireguard")

using wireguard::TunnelBackend;
namespace names = engine::channels::wireguard;

// The configuration the back-end may use: without anything that would run or save. Only the
// key names of dropped lines are logged; their values may be anything.
QString withoutCommandKeys(const QString &config)
{
    wireguard::CommandKeyFilterResult filtered = wireguard::dropCommandKeys(config);
    // std::as_const keeps the range-for from detaching the shared Qt list, which would copy it.
    for (const QString &key : std::as_const(filtered.droppedKeys)) {
        qCWarning(lcWireGuard).noquote() << "Dropped the configuration's" << key
                                         << "setting: this client never runs or saves anything a configuration asks.";
    }
    // A member of a local is not moved implicitly on return, so the move is spelled out.
    return std::move(filtered.config);
}

// The result belongs to `parent`; callers must not delete it.
wireguard::TunnelBackend *createBackend(const WireGuardSettings &settings, QObject *parent)
{
    switch (settings.backend) {
    case WireGuardBackend::simulated:
        return new wireguard::SimulatedTunnel(settings.simulated, parent);
    case WireGuardBackend::system:
        return new wireguard::SystemTunnel(settings.helperSocketPath, {}, parent);
    case WireGuardBackend::unavailable:
        // Leaves the switch for the shared return below, which also catches a value outside the
        // enumerators. With no default label, compilers can warn when a new enumerator has no
        // case.
        break;
    }
    return new wireguard::UnavailableTunnel(parent);
}

// A missing key, or a value that has no text form, comes back as an empty string, not as an error.
QString textOf(const QVariantMap &arguments, QLatin1StringView key) { return arguments.value(key).toString(); }

// "seconds" of "openForSignIn": a whole number from 1 to the longest window.
int signInSecondsOf(const QVariantMap &arguments)
{
    bool isNumber = false;
    // A missing "seconds" is an invalid QVariant: toInt returns 0 and clears isNumber, so it is
    // refused like text that is no number. Both ends of the range are allowed: 1 and
    // kMaxSignInSeconds pass, 0 and kMaxSignInSeconds + 1 do not.
    const int seconds = arguments.value(names::kSeconds).toInt(&isNumber);
    if (!isNumber || seconds < 1 || seconds > tunneld::protocol::kMaxSignInSeconds) {
        throw engine::ChannelError(QStringLiteral("\"openForSignIn\" needs \"seconds\": a whole number from 1 to %1.")
                                       .arg(tunneld::protocol::kMaxSignInSeconds));
    }
    return seconds;
}

// Without a reading the answer is an invalid QVariant, which a receiver can tell apart from a map
// whose counters are 0.
QVariant trafficAnswer(const std::optional<wireguard::TunnelTraffic> &traffic)
{
    if (!traffic) {
        return {};
    }
    return QVariantMap{{names::kRxBytes, traffic->rxBytes},
                       {names::kTxBytes, traffic->txBytes},
                       {names::kLatestHandshake, traffic->latestHandshake}};
}

// The parameters are taken by value because a coroutine keeps its own copies of them across each
// co_await; references could dangle once the caller has returned. An exception thrown in here is
// stored in the task and surfaces where the task is awaited.
QCoro::Task<QVariant> handle(QPointer<TunnelBackend> backend, QString operation, QVariantMap arguments)
{
    // QPointer turns null when the back-end is destroyed, so a late call ends in an error message
    // instead of a dangling pointer.
    if (!backend) {
        throw engine::ChannelError(QStringLiteral("The WireGuard tunnel plug-in has shut down."));
    }
    // Requests are built before their co_await: GCC 12 may destroy temporaries of an awaited
    // expression twice.
    if (operation == names::kInitialize) {
        wireguard::TunnelInitialization initialization{
            .localizedDescription = textOf(arguments, names::kLocalizedDescription),
            .serviceName = textOf(arguments, names::kServiceName),
        };
        co_await backend->initialize(std::move(initialization));
        // The invalid QVariant stands for "done, nothing to report". It is sent only after the
        // awaited back-end task has finished.
        co_return QVariant{};
    }
    if (operation == names::kStart) {
        wireguard::TunnelStartRequest request{
            .serverAddress = textOf(arguments, names::kServerAddress),
            .wgQuickConfig = withoutCommandKeys(textOf(arguments, names::kWgQuickConfig)),
            .providerBundleIdentifier = textOf(arguments, names::kProviderBundleIdentifier),
            .killSwitch = arguments.value(names::kKillSwitch).toBool(),
            .allowedAddresses = arguments.value(names::kAllowedAddresses).toStringList(),
        };
        co_await backend->start(std::move(request));
        co_return QVariant{};
    }
    if (operation == names::kStop) {
        // An absent flag reads as false, so a plain "stop" does not ask to keep the block.
        const wireguard::TunnelStopRequest request{.keepBlock = arguments.value(names::kKeepBlock).toBool()};
        co_await backend->stop(request);
        co_return QVariant{};
    }
    if (operation == names::kSetKillSwitch) {
        const bool on = arguments.value(names::kKillSwitch).toBool();
        co_await backend->setKillSwitch(on);
        co_return QVariant{};
    }
    if (operation == names::kStage) {
        // The stage is read directly, without a co_await, so this branch never suspends.
        co_return QVariant(backend->stage());
    }
    if (operation == names::kTraffic) {
        const std::optional<wireguard::TunnelTraffic> traffic = co_await backend->traffic();
        co_return trafficAnswer(traffic);
    }
    if (operation == names::kProbe) {
        co_await backend->probe();
        co_return QVariant{};
    }
    if (operation == names::kOpenForSignIn) {
        const int seconds = signInSecondsOf(arguments);
        co_await backend->openForSignIn(seconds);
        co_return QVariant{};
    }
    // Reached when no branch matched; names are compared exactly, letter case included. A new
    // operation needs its own branch above that ends in co_return.
    throw engine::ChannelError(QStringLiteral("The WireGuard tunnel plug-in has no operation \"%1\".").arg(operation));
}

} // namespace

void registerWireGuardPlugin(engine::PluginRegistrar &registrar, const WireGuardSettings &settings)
{
    const QPointer<TunnelBackend> backend = createBackend(settings, registrar.lifetime());
    engine::Channel *channel = registrar.channel(QLatin1String(engine::channels::kWireGuard));
    // The lambda is no coroutine itself: it copies the QPointer into `handle`'s parameters, so a
    // suspended call does not depend on the lambda's captures staying alive.
    channel->setHandler([backend](QString operation, QVariantMap arguments) {
        return handle(backend, std::move(operation), std::move(arguments));
    });
    // `channel` is also the context object of the connection, so Qt drops the connection when the
    // channel is destroyed and the captured raw pointer is not used afterwards. The two
    // connections below rely on the same rule.
    QObject::connect(backend, &TunnelBackend::stageChanged, channel, [channel](const QString &stage) {
        channel->pushEvent(names::kStageEvent, {{names::kStageName, stage}});
    });
    QObject::connect(backend, &TunnelBackend::blockingChanged, channel, [channel](bool blocking) {
        channel->pushEvent(names::kBlockingEvent, {{names::kBlocking, blocking}});
    });
    QObject::connect(backend, &TunnelBackend::signInWindowChanged, channel, [channel](qint64 openUntil) {
        channel->pushEvent(names::kSignInWindowEvent, {{names::kOpenUntil, openUntil}});
    });
}

} // namespace plugins
