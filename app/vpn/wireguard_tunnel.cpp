/*
 * Talks to the WireGuard plug-in over an engine channel. Requests go out through call() with an
 * operation name and an argument map, and the answers to traffic and stage are turned into typed
 * values. In the other direction, channel events reach onEvent, which remembers the blocking state
 * and the sign-in window and emits signals. Initialisation has a shared path, ensureInitialized,
 * on which simultaneous callers wait for one attempt.
 */
#include "app/vpn/wireguard_tunnel.h"

#include "app/core/app_config.h"
#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"

#include "engine/channel.h"
#include "engine/channels/wireguard_channel.h"

#include <exception>

namespace vpn {

namespace {

// The interface and Windows service the plug-in creates for the tunnel.
constexpr auto kTunnelName = "wg0";

namespace names = engine::channels::wireguard;

QCoro::Task<QVariant> call(QPointer<engine::Channel> channel, QString operation, QVariantMap arguments = {})
{
    return engine::invokeChannel(std::move(channel), QStringLiteral("the WireGuard tunnel"), std::move(operation),
                                 std::move(arguments));
}

// Built outside the coroutines: GCC 12 rejects or miscompiles some braced initialisers in them.
QVariantMap initializeArguments()
{
    const QString name = QString::fromLatin1(kTunnelName);
    return {{names::kLocalizedDescription, name}, {names::kServiceName, name}};
}

QVariantMap startArguments(const QString &serverAddress, const QString &wgQuickConfig,
                           const QString &providerBundleIdentifier, bool killSwitch,
                           const QStringList &allowedAddresses)
{
    return {{names::kServerAddress, serverAddress},
            {names::kWgQuickConfig, wgQuickConfig},
            {names::kProviderBundleIdentifier, providerBundleIdentifier},
            {names::kKillSwitch, killSwitch},
            {names::kAllowedAddresses, allowedAddresses}};
}

QVariantMap stopArguments(BlockAfterStop after) { return {{names::kKeepBlock, after == BlockAfterStop::keep}}; }

QVariantMap killSwitchArguments(bool on) { return {{names::kKillSwitch, on}}; }

QVariantMap signInArguments(int seconds) { return {{names::kSeconds, seconds}}; }

// An answer that is empty or not a map means no sample, while a counter missing from a filled map
// reads 0. The time is this device's clock when the answer is converted, so it includes any delay
// of the reply.
std::optional<TrafficSample> trafficFromResult(const QVariant &answer)
{
    const QVariantMap counters = answer.toMap();
    if (counters.isEmpty()) {
        return std::nullopt;
    }
    return TrafficSample{.at = std::chrono::milliseconds(QDateTime::currentMSecsSinceEpoch()),
                         .rxBytes = counters.value(names::kRxBytes).toLongLong(),
                         .txBytes = counters.value(names::kTxBytes).toLongLong(),
                         .latestHandshake = counters.value(names::kLatestHandshake).toLongLong()};
}

} // namespace

WireGuardTunnel::WireGuardTunnel(engine::Channel &channel, QString providerBundleIdentifier, QObject *parent)
    : QObject(parent), m_channel(&channel), m_providerBundleIdentifier(std::move(providerBundleIdentifier))
{
    // Connected with this object as receiver, so Qt drops the connection when the tunnel is
    // destroyed, even if the channel lives on.
    connect(&channel, &engine::Channel::event, this, &WireGuardTunnel::onEvent);
}

void WireGuardTunnel::onEvent(const QString &name, const QVariantMap &payload)
{
    if (name == names::kStageEvent) {
        // The payload is not read: a listener learns only that the stage may have changed and has
        // to ask stage() for it.
        emit stageChanged();
    } else if (name == names::kBlockingEvent) {
        const bool blocking = payload.value(names::kBlocking).toBool();
        // Repeated events with the same value are swallowed. The member is set before the signal,
        // so a slot that reads it back sees the new value.
        if (blocking != m_blocking) {
            m_blocking = blocking;
            emit blockingChanged(m_blocking);
        }
    } else if (name == names::kSignInWindowEvent) {
        const qint64 openUntil = payload.value(names::kOpenUntil).toLongLong();
        // The value is in seconds since the epoch, not milliseconds. Zero, a negative or a missing
        // value means that no window is open.
        const std::optional<QDateTime> until =
            openUntil > 0 ? std::optional(QDateTime::fromSecsSinceEpoch(openUntil)) : std::nullopt;
        if (until != m_signInOpenUntil) {
            m_signInOpenUntil = until;
            emit signInWindowChanged();
        }
    }
}

// Each call is started in its own statement and then awaited: GCC 12 may destroy the
// temporaries of an awaited expression twice.

QCoro::Task<> WireGuardTunnel::initialize()
{
    // Sends the request on every call and leaves m_initialized alone; ensureInitialized is the
    // path that runs it once and absorbs a failure.
    QCoro::Task<QVariant> reply = call(m_channel, names::kInitialize, initializeArguments());
    co_await std::move(reply);
}

QCoro::Task<> WireGuardTunnel::start(QString serverAddress, QString wgQuickConfig, bool killSwitch,
                                     QStringList allowedAddresses)
{
    QCoro::Task<QVariant> reply =
        call(m_channel, names::kStart,
             startArguments(serverAddress, wgQuickConfig, m_providerBundleIdentifier, killSwitch, allowedAddresses));
    co_await std::move(reply);
}

QCoro::Task<> WireGuardTunnel::stop(BlockAfterStop after)
{
    // The choice travels as a flag: keep sends true, lift sends false.
    QCoro::Task<QVariant> reply = call(m_channel, names::kStop, stopArguments(after));
    co_await std::move(reply);
}

QCoro::Task<> WireGuardTunnel::setKillSwitch(bool on)
{
    QCoro::Task<QVariant> reply = call(m_channel, names::kSetKillSwitch, killSwitchArguments(on));
    co_await std::move(reply);
}

QCoro::Task<std::optional<TrafficSample>> WireGuardTunnel::traffic()
{
    QCoro::Task<QVariant> reply = call(m_channel, names::kTraffic);
    const QVariant answer = co_await std::move(reply);
    co_return trafficFromResult(answer);
}

QCoro::Task<> WireGuardTunnel::probe()
{
    QCoro::Task<QVariant> reply = call(m_channel, names::kProbe);
    co_await std::move(reply);
}

QCoro::Task<> WireGuardTunnel::openForSignIn(int seconds)
{
    QCoro::Task<QVariant> reply = call(m_channel, names::kOpenForSignIn, signInArguments(seconds));
    co_await std::move(reply);
}

QCoro::Task<VpnStage> WireGuardTunnel::stage()
{
    QCoro::Task<QVariant> reply = call(m_channel, names::kStage);
    const QVariant answer = co_await std::move(reply);
    // An answer that names no known stage becomes disconnected, so callers cannot tell it from a
    // real disconnected stage.
    co_return stageFromResult(answer);
}

// Lets callers that arrive together share one attempt: the first starts it, the others wait on the
// same completion. It returns normally even when that attempt failed, so returning does not prove
// that the plug-in is initialised.
QCoro::Task<> WireGuardTunnel::ensureInitialized()
{
    if (m_initialized) {
        co_return;
    }
    // The initialisation may finish before share() returns; a finished one is never reused,
    // so a failed attempt is tried again by the next caller.
    if (!m_pendingInitialization || m_pendingInitialization->isDone()) {
        m_pendingInitialization = engine::share(initializeOnce());
    }
    // Waiting on a local copy keeps the completion valid if the member is replaced by a later
    // attempt or the tunnel is destroyed meanwhile.
    const engine::SharedCompletion<> pending = *m_pendingInitialization;
    co_await pending.wait();
}

QCoro::Task<> WireGuardTunnel::initializeOnce()
{
    // The tunnel may be destroyed while the plug-in answers, so the flag is written only through
    // this weak pointer.
    const QPointer<WireGuardTunnel> self(this);
    logSink(QStringLiteral("Initializing WireGuard"));
    try {
        co_await initialize();
        if (self) {
            self->m_initialized = true;
        }
    } catch (...) {
        // The error stops here after being logged with its text passed through the redaction
        // helper. m_initialized stays false, which is what makes the next ensureInitialized try
        // again.
        logSink(QStringLiteral("WireGuard init failed (continuing): ")
                + core::loggableErrorText(std::current_exception()));
    }
}

} // namespace vpn
