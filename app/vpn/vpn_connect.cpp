// The connect procedure of VpnController: adoption of a running tunnel, the configuration
// along the failover order, the tunnel start, the wait until it is up, and the time-out.
#include "app/vpn/vpn_controller.h"

#include "app/core/detached_task.h"
#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"
#include "app/servers/home_controller.h"
#include "app/storage/preference_keys.h"
#include "app/vpn/connection_timestamp.h"
#include "app/vpn/error_text.h"
#include "app/vpn/preference_writes.h"
#include "app/vpn/tunnel_permission_refused.h"
#include "app/vpn/vpn_repository.h"

#include <QDeadlineTimer>
#include <QPointer>

namespace vpn {

namespace {

namespace keys = storage::keys;

constexpr auto kTunnelNotUpMessage = "Tunnel did not establish within 20s";
constexpr auto kConnectTimedOutMessage = "Connection timed out. The server may be unreachable.";
constexpr auto kNoReasonMessage = "Could not connect. Please try another server.";
constexpr auto kLostMessage = "The connection was lost and could not be restored";

// A fresh disconnected record that keeps only what the user chose and saw. The end of a
// reconnect says first that the connection that was up is gone.
VpnState disconnectedRecord(const VpnState &current, std::optional<QString> errorMessage)
{
    if (current.isReconnecting) {
        const QString lost = QString::fromLatin1(kLostMessage);
        errorMessage = errorMessage ? lost + QStringLiteral(": ") + *errorMessage : lost + QLatin1Char('.');
    }
    VpnState next;
    next.status = VpnStatus::disconnected;
    next.isAutoConnectEnabled = current.isAutoConnectEnabled;
    next.disconnectOnSleep = current.disconnectOnSleep;
    next.currentIp = current.currentIp;
    next.currentServer = current.currentServer;
    next.protocol = current.protocol;
    next.errorMessage = std::move(errorMessage);
    return next;
}

// A refused start ends the connect at once: no other machine would fare better. The helper's
// refusal says what to do about it; a declined permission prompt says nothing.
struct Refusal {
    std::optional<QString> message;
};

std::optional<Refusal> refusalOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TunnelPermissionRefused &) {
        return Refusal{};
    } catch (const TunnelHelperRefusedUser &refusal) {
        return Refusal{QString::fromUtf8(refusal.what())};
    } catch (...) {
        return std::nullopt;
    }
}

qint64 wholeSeconds(std::chrono::milliseconds duration)
{
    return std::chrono::duration_cast<std::chrono::seconds>(duration).count();
}

// connectTunnel within its limit; a late result is abandoned, not cancelled.
QCoro::Task<> startTunnelWithin(QPointer<VpnRepository> repository, QString config, QString target, qint64 vpsId,
                                std::chrono::milliseconds limit)
{
    if (!repository) {
        throw std::runtime_error("the VPN repository is gone");
    }
    QCoro::Task<> starting = repository->connectTunnel(config, target, vpsId);
    QCoro::Task<> limited = engine::withTimeout(
        std::move(starting), limit, QStringLiteral("the tunnel start took longer than %1 s").arg(wholeSeconds(limit)));
    co_await std::move(limited);
}

} // namespace

// A connect ends silently once a newer connect or a disconnect changed the generation, the
// state is gone, or its time-out has published its own state; that includes the waits before
// the tunnel start, so a timed-out connect never starts a tunnel or publishes again.
bool VpnController::isSuperseded(quint64 generation) const
{
    return m_connectGeneration != generation || !state() || m_timedOut;
}

QCoro::Task<bool> VpnController::adoptRunningTunnel()
{
    if (!state() || isActive(state()->status)) {
        co_return false;
    }
    if (m_lastFailureAt
        && m_lastFailureAt->msecsTo(QDateTime::currentDateTime()) < m_settings.timings.adoptionEmbargo.count()) {
        co_return false;
    }
    const QPointer<VpnController> self(this);
    const QPointer<VpnRepository> repository = liveRepository();
    if (!repository) {
        co_return false;
    }
    const VpnStatus observed = co_await repository->queryStage();
    if (!isLive(self) || observed != VpnStatus::connected) {
        co_return false;
    }
    m_timedOut = false;
    co_await applyTunnelStatus(VpnStatus::connected);
    co_return true;
}

bool VpnController::isConnectingHeld() const
{
    const bool connectHolds = m_connectHolding != 0 && m_connectHolding == m_connectGeneration;
    const bool switchHolds = m_switchHolding != 0 && m_switchHolding == m_switchGeneration;
    const bool reconnectHolds = m_reconnectHolding != 0 && m_reconnectHolding == m_connectGeneration;
    return connectHolds || switchHolds || reconnectHolds;
}

void VpnController::dropTunnelStartedAfterDisconnect()
{
    // A newer connect owns the tunnel; only when the user's disconnect came last must the
    // tunnel this start brought up go again, the way that disconnect took it down.
    const QPointer<VpnRepository> repository = liveRepository();
    if (!repository || !m_disconnectedAs || m_disconnectGeneration != m_connectGeneration) {
        return;
    }
    logSink(QStringLiteral("A tunnel came up after the disconnect; stopping it"));
    core::startDetached(repository->disconnectTunnel(*m_disconnectedAs),
                        QStringLiteral("Stopping a tunnel that came up after the disconnect failed"));
}

void VpnController::publishConnecting(const QString &server, bool gettingConfig)
{
    VpnState next = *state();
    next.status = VpnStatus::connecting;
    next.currentServer = server;
    next.isGettingConfig = gettingConfig;
    publish(next);
}

void VpnController::endConnect(std::optional<QString> errorMessage)
{
    m_connectHolding = 0;
    stopConnectTimeout();
    stopTicker();
    publish(disconnectedRecord(*state(), std::move(errorMessage)));
}

QCoro::Task<> VpnController::connect(VpnProtocol protocol, QString serverAddress, qint64 vpsId,
                                     std::optional<bool> failoverMode, std::optional<ConfigChoice> preparedChoice,
                                     std::optional<Healing> healing)
{
    const QPointer<VpnController> self(this);
    // Copied before the first wait: the controller may be gone when a wait ends.
    const VpnTimings timings = m_settings.timings;
    if (!m_inGraph || !state()) {
        co_return;
    }
    const bool adopted = co_await adoptRunningTunnel();
    if (adopted || !isLive(self)) {
        co_return;
    }
    const QPointer<VpnRepository> repository = liveRepository();
    const QDateTime started = QDateTime::currentDateTime();
    const QString startedText = timestampText(started);
    const bool failover = failoverMode.value_or(m_home->state().isFastestSelected);
    co_await repository->ensureInitialized();
    if (!isLive(self) || !state() || !repository) {
        co_return;
    }
    const quint64 generation = ++m_connectGeneration;
    m_connectHolding = generation;
    m_timedOut = false;
    startConnectTimeout(failover ? timings.connectTimeoutFailover : timings.connectTimeoutSingle);
    {
        VpnState next = *state();
        next.status = VpnStatus::connecting;
        next.errorMessage.reset();
        next.currentServer = serverAddress;
        next.protocol = protocol;
        next.bytesIn = next.bytesOut = QStringLiteral("0");
        next.isGettingConfig = true;
        publish(next);
    }

    QSet<qint64> excluded;
    if (healing && healing->passOver) {
        excluded.insert(vpsId);
    }
    std::exception_ptr lastError;
    const int attempts = failover ? kFailoverConnectAttempts : 1;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (!isLive(self) || isSuperseded(generation) || !repository) {
            co_return;
        }
        if (attempt > 1) {
            // The next configuration is being requested; the failed attempt's tunnel going
            // down is not what the user is shown.
            publishConnecting(state()->currentServer.value_or(serverAddress), true);
        }
        ConfigChoice choice;
        if (preparedChoice) {
            choice = *preparedChoice;
        } else {
            try {
                QCoro::Task<ConfigChoice> obtaining = repository->getConfigWithFailover(excluded, serverAddress, vpsId);
                choice = co_await std::move(obtaining);
            } catch (...) {
                logSink(QStringLiteral("Could not get a WireGuard config: ")
                        + core::loggableErrorText(std::current_exception()));
                lastError = std::current_exception();
                break;
            }
        }
        if (!isLive(self) || isSuperseded(generation) || !repository) {
            co_return;
        }
        const QString target = choice.machine.domain.isEmpty() ? serverAddress : choice.machine.domain;
        const qint64 machineId = choice.machine.id;
        m_home->selectNodeForVps(choice.machine, failover);
        publishConnecting(target, true);

        std::exception_ptr failure;
        try {
            QCoro::Task<> storingStart = storeMarker(keys::kDuration, startedText);
            co_await std::move(storingStart);
            QCoro::Task<> storingServer = storeMarker(keys::kCurrentServer, target);
            co_await std::move(storingServer);
            if (!isLive(self) || isSuperseded(generation) || !repository) {
                co_return;
            }
            bool startTimedOut = false;
            try {
                QCoro::Task<> starting =
                    startTunnelWithin(repository, choice.config, target, machineId, timings.tunnelStartLimit);
                co_await std::move(starting);
            } catch (const engine::TimeoutError &late) {
                logSink(QStringLiteral("VPN connect attempt timed out after %1 s: ")
                            .arg(wholeSeconds(timings.tunnelStartLimit))
                        + core::loggableErrorText(late));
                if (failover) {
                    throw;
                }
                startTimedOut = true;
            }
            if (startTimedOut) {
                // Outside failover mode the start gets one more chance, unless the user has
                // moved on meanwhile.
                if (!isLive(self) || isSuperseded(generation)) {
                    co_return;
                }
                QCoro::Task<> startingAgain =
                    startTunnelWithin(repository, choice.config, target, machineId, timings.tunnelStartLimit);
                co_await std::move(startingAgain);
            }
            if (!isLive(self)) {
                co_return;
            }
            if (isSuperseded(generation)) {
                dropTunnelStartedAfterDisconnect();
                co_return;
            }
            {
                VpnState next = *state();
                next.status = VpnStatus::connecting;
                next.currentServer = target;
                next.connectionStartTime = started;
                next.isGettingConfig = false;
                publish(next);
            }
            const bool retryingLostMachine = healing && !healing->passOver && attempt == 1 && attempts > 1;
            const bool up =
                co_await waitForTunnelUp(generation, retryingLostMachine ? healing->handshakeWait : timings.tunnelUpWait);
            if (!isLive(self) || isSuperseded(generation)) {
                co_return;
            }
            if (up) {
                m_connectHolding = 0;
                stopConnectTimeout();
                VpnState next = *state();
                next.status = VpnStatus::connected;
                next.currentServer = target;
                next.connectedTime = std::chrono::milliseconds(started.msecsTo(QDateTime::currentDateTime()));
                next.connectionStartTime = started;
                next.isGettingConfig = false;
                publish(next);
                startTicker();
                // The check compares the machine now in use with the best one; a trigger that
                // fired while the tunnel was still coming up found nothing to compare.
                restartPostConnectCheck();
                core::startDetached(refreshPublicIp(true), QStringLiteral("Refreshing the public IP failed"));
                co_return;
            }
            throw engine::TimeoutError(QString::fromLatin1(kTunnelNotUpMessage));
        } catch (...) {
            failure = std::current_exception();
        }
        // An attempt that fails after it was superseded changes nothing: the tunnel, the
        // failure marks and the record belong to whatever superseded it.
        if (!isLive(self) || isSuperseded(generation)) {
            co_return;
        }

        if (const std::optional<Refusal> refusal = refusalOf(failure)) {
            QCoro::Task<> forgetting = removeMarker(keys::kDuration);
            co_await std::move(forgetting);
            if (isLive(self) && !isSuperseded(generation)) {
                endConnect(refusal->message);
            }
            co_return;
        }
        logSink(QStringLiteral("Error connecting to VPN (attempt %1): ").arg(attempt)
                + core::loggableErrorText(failure));
        lastError = failure;
        excluded.insert(machineId);
        const QDateTime now = QDateTime::currentDateTime();
        m_failedAt.insert(machineId, now);
        m_lastFailureAt = now;
        try {
            if (repository) {
                // The block stays between attempts and after the last one, until the user
                // lifts it.
                co_await repository->disconnectTunnel(BlockAfterStop::keep);
            }
        } catch (...) {
            logSink(QStringLiteral("Error aborting VPN after failed attempt: ")
                    + core::loggableErrorText(std::current_exception()));
        }
    }

    if (!isLive(self) || isSuperseded(generation)) {
        co_return;
    }
    QCoro::Task<> forgetting = removeMarker(keys::kDuration);
    co_await std::move(forgetting);
    if (!isLive(self) || isSuperseded(generation)) {
        co_return;
    }
    endConnect(lastError ? errorText(lastError) : QString::fromLatin1(kNoReasonMessage));
}

QCoro::Task<bool> VpnController::waitForTunnelUp(quint64 generation, std::chrono::milliseconds wait)
{
    const QPointer<VpnController> self(this);
    const VpnTimings timings = m_settings.timings;
    const QPointer<VpnRepository> repository = liveRepository();
    const QDeadlineTimer deadline(wait);
    while (isLive(self) && repository && !deadline.hasExpired() && m_connectGeneration == generation && !m_timedOut) {
        VpnStatus observed = co_await repository->getStatus();
        if (observed == VpnStatus::connected) {
            co_return true;
        }
        if (observed == VpnStatus::disconnected || observed == VpnStatus::error) {
            co_await engine::sleep(timings.tunnelUpRecheck);
            if (!isLive(self) || !repository || m_connectGeneration != generation) {
                co_return false;
            }
            observed = co_await repository->getStatus();
            if (observed == VpnStatus::connected) {
                co_return true;
            }
            if (observed == VpnStatus::disconnected || observed == VpnStatus::error) {
                co_return false;
            }
        }
        if (!isLive(self) || !repository) {
            co_return false;
        }
        // A look every poll interval, and at once when the plug-in reports a new stage.
        QCoro::Task<> pausing = repository->waitForStageChange(timings.tunnelUpPoll);
        co_await std::move(pausing);
    }
    co_return false;
}

void VpnController::onConnectTimeout()
{
    if (!state() || state()->status != VpnStatus::connecting) {
        return;
    }
    core::startDetached(runConnectTimeout(), QStringLiteral("Ending a timed-out connect failed"));
}

QCoro::Task<> VpnController::runConnectTimeout()
{
    const QPointer<VpnController> self(this);
    const QPointer<VpnRepository> repository = liveRepository();
    // A connect or disconnect the user starts while the tunnel is being stopped takes over;
    // the time-out then publishes nothing. Until then the connect's hold on the record stays:
    // the tunnel going down is not shown before the time-out's own record.
    const quint64 generation = m_connectGeneration;
    m_timedOut = true;
    stopConnectTimeout();
    m_lastFailureAt = QDateTime::currentDateTime();
    try {
        if (repository) {
            co_await repository->disconnectTunnel(BlockAfterStop::keep);
        }
    } catch (...) {
        logSink(QStringLiteral("Error disconnecting after timeout: ")
                + core::loggableErrorText(std::current_exception()));
    }
    QCoro::Task<> forgetting = removeMarker(keys::kDuration);
    co_await std::move(forgetting);
    if (!isLive(self) || m_connectGeneration != generation) {
        co_return;
    }
    stopTicker();
    m_connectHolding = 0;
    if (state()) {
        publish(disconnectedRecord(*state(), QString::fromLatin1(kConnectTimedOutMessage)));
    }
}

} // namespace vpn
