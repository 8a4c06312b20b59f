// Disconnect and fastest-location switching of VpnController.
#include "app/vpn/vpn_controller.h"

#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"
#include "app/servers/home_controller.h"
#include "app/servers/machine_ranking.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"
#include "app/vpn/config_request_error.h"
#include "app/vpn/error_text.h"
#include "app/vpn/preference_writes.h"
#include "app/vpn/prepare_config.h"
#include "app/vpn/vpn_repository.h"
#include "app/vpn/vps_by_address.h"

#include <QPointer>

#include <stdexcept>

namespace vpn {

namespace {

namespace keys = storage::keys;

// Whether a failed fetch is worth another try: anything but an answer that says this machine
// will not serve us (401, 403, 426, 429 ...).
bool worthAnotherFetch(const std::exception_ptr &error)
{
    // An exception_ptr can be examined only by rethrowing it, so the argument must not be null.
    // Just a ConfigRequestError can rule out another try; other exceptions, including one thrown
    // while preparing the configuration, allow it.
    try {
        std::rethrow_exception(error);
    } catch (const ConfigRequestError &failure) {
        return failure.allowsAnotherMachine();
    } catch (...) {
        return true;
    }
}

} // namespace

// Ends the connection in two parts: before the first wait it makes running work stale, then it
// stops the tunnel through the repository and publishes the outcome as disconnected or error.
// Without a state there is nothing to end and it returns at once.
QCoro::Task<> VpnController::disconnect(BlockAfterStop after)
{
    if (!state()) {
        co_return;
    }
    // Either object may be destroyed during a wait, so both are held weakly and the controller is
    // tested again before its members are used.
    const QPointer<VpnController> self(this);
    const QPointer<VpnRepository> repository = liveRepository();
    stopConnectTimeout();
    m_timedOut = false;
    // Both counters move on before anything is awaited. A switch that started as generation 7
    // finds 8 at its next check and stops, so it cannot bring a tunnel up behind the user's
    // disconnect.
    m_disconnectGeneration = ++m_connectGeneration;
    m_disconnectedAs = after;
    ++m_switchGeneration;
    // A disconnect counts like a failure here: for the adoption embargo that follows, a tunnel
    // still found running is not taken over.
    m_lastFailureAt = QDateTime::currentDateTime();
    m_postConnectCheck.stop();

    logSink(QStringLiteral("Disconnecting from VPN for protocol: ") + toText(state()->protocol));
    try {
        if (!repository) {
            // Thrown inside the try on purpose, so a vanished repository ends in the same error
            // state as a failed stop.
            throw std::runtime_error("the VPN repository is gone");
        }
        co_await repository->disconnectTunnel(after);
        storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
        co_await removeStored(*preferences, keys::kDuration);
        if (!isLive(self)) {
            co_return;
        }
        if (state()) {
            // The copy is taken after the waits, so changes published meanwhile to other fields,
            // such as the settings flags, are kept.
            VpnState next = *state();
            next.status = VpnStatus::disconnected;
            next.bytesIn = next.bytesOut = QStringLiteral("0");
            next.connectedTime = std::chrono::milliseconds(0);
            next.connectionStartTime.reset();
            next.isGettingConfig = false;
            publish(next);
        }
        co_await refreshPublicIp();
    } catch (...) {
        if (isLive(self) && state()) {
            VpnState next = *state();
            next.status = VpnStatus::error;
            next.errorMessage = errorText(std::current_exception());
            next.bytesIn = next.bytesOut = QStringLiteral("0");
            publish(next);
        }
    }
}

bool VpnController::isSwitchSuperseded(quint64 generation) const
{
    // A switch is out of date once a newer switch or a disconnect has raised the counter, or when
    // no state is left to update.
    return m_switchGeneration != generation || !state();
}

bool VpnController::failedRecently(qint64 vpsId) const
{
    // Entries are not removed when they expire, only compared with the clock. With the default 600
    // s, a machine that failed at 10:00:00 is still avoided at 10:09:59 and allowed again at
    // 10:10:00.
    const auto found = m_failedAt.constFind(vpsId);
    return found != m_failedAt.constEnd()
           && found->msecsTo(QDateTime::currentDateTime()) < m_settings.timings.failedMachineAvoidance.count();
}

// Looks, while connected, whether the best machine of the selected location is still the one in
// use, and starts a switch if not. It backs out wherever the comparison would mean nothing or a
// switch is already running.
QCoro::Task<> VpnController::postConnectCheck()
{
    if (!m_inGraph || m_switchInProgress || !state() || state()->status != VpnStatus::connected) {
        co_return;
    }
    const servers::HomeState home = m_home->state();
    // A choice other than fastest, or a dedicated server, must not be replaced automatically, and
    // a list still loading has no reliable best machine.
    if (home.isLoading || !home.isFastestSelected || home.selectedIsDedicatedServer) {
        co_return;
    }
    const std::optional<servers::SubServer> node = home.selectedSubServer();
    const std::optional<servers::VpsServer> best = node ? servers::bestVpsServer(node->vpsGroup) : std::nullopt;
    if (!best) {
        co_return;
    }
    const QPointer<VpnController> self(this);
    QString current = state()->currentServer.value_or(QString());
    // The state may not name a server, in which case the stored one is used. If that is missing
    // too, the check ends below, since there is nothing to compare with.
    if (current.isEmpty()) {
        storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
        if (!isLive(self)) {
            co_return;
        }
        current = preferences->getString(QLatin1String(keys::kCurrentServer)).value_or(QString());
    }
    // The current address may be held as a domain or as an IP, so both are compared; otherwise a
    // tunnel already on the best machine would be dropped to reach the same one.
    if (current.isEmpty() || current == best->domain || current == best->ip || failedRecently(best->id)) {
        co_return;
    }
    // Asked again because opening the preferences may have waited, and a disconnect or another
    // switch could have come in between.
    if (state() && state()->status == VpnStatus::connected && !m_switchInProgress) {
        QCoro::Task<> switching = switchToFastest(*best, current);
        co_await std::move(switching);
    }
}

// Wraps runSwitch with what must surround it: finding the old machine's id for the fallback,
// claiming a generation, and clearing the switch flags however the run ends. The arguments are
// taken by value because they must outlive the waits.
QCoro::Task<> VpnController::switchToFastest(servers::VpsServer target, QString oldAddress)
{
    if (!m_inGraph || !state()) {
        co_return;
    }
    const QPointer<VpnController> self(this);
    std::optional<qint64> oldId;
    // The old address is looked up in the server lists first; a machine no longer listed falls
    // back to the stored id. With neither, runSwitch has no machine to return to and skips the
    // fallback.
    if (const auto old = findVpsByAddress(m_home->state(), oldAddress)) {
        oldId = old->id;
    } else {
        storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
        if (!isLive(self)) {
            co_return;
        }
        oldId = preferences->getInt(QLatin1String(keys::kCurrentVpsServerId));
    }

    const quint64 generation = ++m_switchGeneration;
    m_switchInProgress = true;
    logSink(
        QStringLiteral("Fastest changed: %1 -> %2 (vps_server_id=%3)").arg(oldAddress, target.domain).arg(target.id));
    // The exception is held back so that the flags are cleared on both paths before it reaches the
    // caller; a flag left set would block every later postConnectCheck.
    std::exception_ptr unexpected;
    try {
        QCoro::Task<> switching = runSwitch(target, oldAddress, oldId, generation);
        co_await std::move(switching);
    } catch (...) {
        unexpected = std::current_exception();
    }
    if (isLive(self)) {
        m_switchInProgress = false;
        m_switchHolding = 0;
    }
    if (unexpected) {
        std::rethrow_exception(unexpected);
    }
}

// The fetch, the attempts and the fallback of a switch; returns as soon as the switch is
// superseded (a newer switch or a disconnect) or the controller left the graph.
QCoro::Task<> VpnController::runSwitch(servers::VpsServer target, QString oldAddress, std::optional<qint64> oldId,
                                       quint64 generation)
{
    const QPointer<VpnController> self(this);
    // Copied before the first wait: the controller may be gone when a wait ends.
    const VpnTimings timings = m_settings.timings;
    const QPointer<VpnRepository> repository = liveRepository();
    // Read once, so that all attempts and the fallback use the protocol the switch began with.
    const VpnProtocol protocol = state()->protocol;

    std::optional<ConfigChoice> choice;
    // The configuration is fetched while the old tunnel is still up, so a failed fetch costs no
    // connection. By default there are three tries with a 2 s pause after the first and second,
    // none after the last.
    for (int fetch = 1; fetch <= kSwitchFetchTries && !choice; ++fetch) {
        if (!isLive(self) || !repository || isSwitchSuperseded(generation)) {
            co_return;
        }
        // C++ does not allow co_await inside a catch handler, so the error is carried out of it
        // and the pause happens below.
        std::exception_ptr failure;
        try {
            QCoro::Task<QString> requesting = repository->requestConfig(target.id);
            const QString config = co_await std::move(requesting);
            choice = ConfigChoice{.machine = target, .config = prepareConfig(config)};
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            logSink(QStringLiteral("Fastest switch: config fetch %1 failed: ").arg(fetch)
                    + core::loggableErrorText(failure));
            if (!worthAnotherFetch(failure)) {
                break;
            }
            if (fetch < kSwitchFetchTries) {
                co_await engine::sleep(timings.switchFetchPause);
            }
        }
    }
    // Checked before the machine is marked as failed, so a switch ended by a disconnect does not
    // count against it.
    if (!isLive(self) || isSwitchSuperseded(generation)) {
        co_return;
    }
    // Gives up with the old tunnel untouched; the entry keeps postConnectCheck from choosing this
    // machine again until the avoidance time is over.
    if (!choice) {
        m_failedAt.insert(target.id, QDateTime::currentDateTime());
        co_return;
    }

    for (int attempt = 1; attempt <= kSwitchAttempts; ++attempt) {
        if (!isLive(self) || !repository || isSwitchSuperseded(generation)) {
            co_return;
        }
        // From dropping the old tunnel until the connect takes over, the record says
        // connecting to the new machine, not what the old tunnel does on its way down.
        m_switchHolding = generation;
        {
            // No wait lies between the check above and this read, so the state is known to exist.
            VpnState next = *state();
            next.status = VpnStatus::connecting;
            next.currentServer = target.domain;
            next.bytesIn = next.bytesOut = QStringLiteral("0");
            next.connectedTime = std::chrono::milliseconds(0);
            next.connectionStartTime.reset();
            publish(next);
        }
        // So that the connect below does not adopt the old tunnel.
        m_lastFailureAt = QDateTime::currentDateTime();
        try {
            // The block is asked to stay while neither tunnel is up. A failed drop is only logged,
            // and the attempt goes on to connect.
            co_await repository->disconnectTunnel(BlockAfterStop::keep);
        } catch (...) {
            logSink(QStringLiteral("Fastest switch: dropping old tunnel failed: ")
                    + core::loggableErrorText(std::current_exception()));
        }
        co_await engine::sleep(timings.oldTunnelDropPause);
        if (!isLive(self) || isSwitchSuperseded(generation)) {
            co_return;
        }
        QCoro::Task<> connecting = connect(protocol, target.domain, target.id, true, choice);
        co_await std::move(connecting);
        if (!isLive(self) || isSwitchSuperseded(generation)) {
            co_return;
        }
        m_switchHolding = 0;
        // Success is read from the published state, and the server must match too: being connected
        // to some other machine does not count as having reached the target.
        if (state()->status == VpnStatus::connected && state()->currentServer == target.domain) {
            m_failedAt.remove(target.id);
            logSink(QStringLiteral("Fastest switch: connected to ") + target.domain);
            co_return;
        }
        logSink(QStringLiteral("Fastest switch: attempt %1 to %2 failed").arg(attempt).arg(target.domain));
        co_await engine::sleep(timings.switchAttemptPause);
    }
    if (!isLive(self)) {
        co_return;
    }

    // Reached only when every attempt has failed. The target is now avoided for a while, so the
    // check after the fallback connects does not lead straight back to it.
    m_failedAt.insert(target.id, QDateTime::currentDateTime());
    if (!oldId) {
        co_return;
    }
    logSink(QStringLiteral("Fastest switch: falling back to ") + oldAddress);
    for (int fallback = 1; fallback <= kFallbackConnects; ++fallback) {
        if (!isLive(self) || isSwitchSuperseded(generation)) {
            co_return;
        }
        QCoro::Task<> fallingBack = connect(protocol, oldAddress, *oldId, fallback == 1);
        co_await std::move(fallingBack);
        // The fallback ends at the first connected state. If both rounds fail, the state is left
        // as the last connect published it.
        if (!isLive(self) || isSwitchSuperseded(generation) || state()->status == VpnStatus::connected) {
            co_return;
        }
    }
}

} // namespace vpn
