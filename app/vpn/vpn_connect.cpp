// The connect procedure of VpnController: adoption of a running tunnel, the configuration
// along the failover order, the tunnel start, the wait until it is up, and the time-out.
#include "app/vpn/vpn_controller.h"

#include "app/backend/secret_redaction.h"
#include "app/servers/home_controller.h"
#include "app/shell/detached_task.h"
#include "app/shell/log_sink.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"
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

// A fresh disconnected record that keeps only what the user chose and saw.
VpnState disconnectedRecord(const VpnState &current, std::optional<QString> errorMessage)
{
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

bool isPermissionRefusal(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TunnelPermissionRefused &) {
        return true;
    } catch (...) {
        return false;
    }
}

// connectTunnel within its limit; a late result is abandoned, not cancelled.
QCoro::Task<> startTunnelWithin(QPointer<VpnRepository> repository, QString config, QString target, qint64 vpsId,
                                std::chrono::milliseconds limit)
{
    if (!repository) {
        throw std::runtime_error("the VPN repository is gone");
    }
    QCoro::Task<> starting = repository->connectTunnel(config, target, vpsId);
    QCoro::Task<> limited =
        engine::withTimeout(std::move(starting), limit,
                            QStringLiteral("the tunnel start took longer than %1 s")
                                .arg(std::chrono::duration_cast<std::chrono::seconds>(limit).count()));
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
    const VpnStatus observed = co_await repository().queryStage();
    if (!self || observed != VpnStatus::connected) {
        co_return false;
    }
    m_timedOut = false;
    co_await applyTunnelStatus(VpnStatus::connected);
    co_return true;
}

QCoro::Task<> VpnController::connect(VpnProtocol protocol, QString serverAddress, qint64 vpsId,
                                     std::optional<bool> failoverMode, std::optional<ConfigChoice> preparedChoice)
{
    const QPointer<VpnController> self(this);
    if (!state()) {
        co_return;
    }
    const bool adopted = co_await adoptRunningTunnel();
    if (adopted || !self) {
        co_return;
    }
    const QPointer<VpnRepository> repository(&this->repository());
    const QDateTime started = QDateTime::currentDateTime();
    const QString startedText = timestampText(started);
    storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
    if (!self || !repository) {
        co_return;
    }
    const bool failover = failoverMode.value_or(servers::homeProvider(m_graph).state().isFastestSelected);
    co_await repository->ensureInitialized();
    if (!self || !state() || !repository) {
        co_return;
    }
    const quint64 generation = ++m_connectGeneration;
    m_timedOut = false;
    startConnectTimeout(failover ? m_settings.timings.connectTimeoutFailover : m_settings.timings.connectTimeoutSingle);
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
    std::exception_ptr lastError;
    const int attempts = failover ? kFailoverConnectAttempts : 1;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (!self || isSuperseded(generation) || !repository) {
            co_return;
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
                        + backend::loggableErrorText(std::current_exception()));
                lastError = std::current_exception();
                break;
            }
        }
        if (!self || isSuperseded(generation) || !repository) {
            co_return;
        }
        const QString target = choice.machine.domain.isEmpty() ? serverAddress : choice.machine.domain;
        const qint64 machineId = choice.machine.id;
        servers::homeProvider(m_graph).selectNodeForVps(choice.machine, failover);
        {
            VpnState next = *state();
            next.status = VpnStatus::connecting;
            next.currentServer = target;
            next.isGettingConfig = true;
            publish(next);
        }

        std::exception_ptr failure;
        try {
            co_await storeText(*preferences, keys::kDuration, startedText);
            co_await storeText(*preferences, keys::kCurrentServer, target);
            try {
                QCoro::Task<> starting = startTunnelWithin(repository, choice.config, target, machineId,
                                                           m_settings.timings.tunnelStartLimit);
                co_await std::move(starting);
            } catch (const engine::TimeoutError &late) {
                logSink(QStringLiteral("VPN connect attempt timed out after %1 s: ")
                            .arg(std::chrono::duration_cast<std::chrono::seconds>(m_settings.timings.tunnelStartLimit)
                                     .count())
                        + backend::loggableErrorText(late));
                if (failover) {
                    throw;
                }
                failure = std::current_exception();
            }
            if (failure) {
                // Outside failover mode the start gets one more chance.
                failure = nullptr;
                QCoro::Task<> startingAgain = startTunnelWithin(repository, choice.config, target, machineId,
                                                                m_settings.timings.tunnelStartLimit);
                co_await std::move(startingAgain);
            }
            if (!self || isSuperseded(generation)) {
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
            const bool up = co_await waitForTunnelUp(generation);
            if (!self || isSuperseded(generation)) {
                co_return;
            }
            if (up) {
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
                shell::startDetached(refreshPublicIp(true), QStringLiteral("Refreshing the public IP failed"));
                co_return;
            }
            throw engine::TimeoutError(QString::fromLatin1(kTunnelNotUpMessage));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) {
            co_return;
        }

        if (isPermissionRefusal(failure)) {
            // The user said no: nothing to report and nothing to retry.
            stopConnectTimeout();
            co_await removeStored(*preferences, keys::kDuration);
            if (self && state()) {
                publish(disconnectedRecord(*state(), std::nullopt));
            }
            co_return;
        }
        logSink(QStringLiteral("Error connecting to VPN (attempt %1): ").arg(attempt)
                + backend::loggableErrorText(failure));
        lastError = failure;
        excluded.insert(machineId);
        const QDateTime now = QDateTime::currentDateTime();
        m_failedAt.insert(machineId, now);
        m_lastFailureAt = now;
        try {
            if (repository) {
                co_await repository->disconnectTunnel();
            }
        } catch (...) {
            logSink(QStringLiteral("Error aborting VPN after failed attempt: ")
                    + backend::loggableErrorText(std::current_exception()));
        }
        if (!self) {
            co_return;
        }
    }

    if (!self || isSuperseded(generation)) {
        co_return;
    }
    co_await removeStored(*preferences, keys::kDuration);
    if (!self || isSuperseded(generation)) {
        co_return;
    }
    stopTicker();
    publish(disconnectedRecord(*state(), lastError ? errorText(lastError) : QString::fromLatin1(kNoReasonMessage)));
}

QCoro::Task<bool> VpnController::waitForTunnelUp(quint64 generation)
{
    const QPointer<VpnController> self(this);
    const QPointer<VpnRepository> repository(&this->repository());
    const QDeadlineTimer deadline(m_settings.timings.tunnelUpWait);
    const auto stillWaiting = [&] {
        return self && repository && !deadline.hasExpired() && m_connectGeneration == generation && !m_timedOut;
    };
    while (stillWaiting()) {
        VpnStatus observed = co_await repository->getStatus();
        if (observed == VpnStatus::connected) {
            co_return true;
        }
        if (observed == VpnStatus::disconnected || observed == VpnStatus::error) {
            co_await engine::sleep(m_settings.timings.tunnelUpRecheck);
            if (!self || !repository || m_connectGeneration != generation) {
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
        co_await engine::sleep(m_settings.timings.tunnelUpPoll);
    }
    co_return false;
}

void VpnController::onConnectTimeout()
{
    if (!state() || state()->status != VpnStatus::connecting) {
        return;
    }
    shell::startDetached(runConnectTimeout(), QStringLiteral("Ending a timed-out connect failed"));
}

QCoro::Task<> VpnController::runConnectTimeout()
{
    const QPointer<VpnController> self(this);
    const QPointer<VpnRepository> repository(&this->repository());
    m_timedOut = true;
    stopConnectTimeout();
    m_lastFailureAt = QDateTime::currentDateTime();
    try {
        co_await repository->disconnectTunnel();
    } catch (...) {
        logSink(QStringLiteral("Error disconnecting after timeout: ")
                + backend::loggableErrorText(std::current_exception()));
    }
    storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
    co_await removeStored(*preferences, keys::kDuration);
    if (!self) {
        co_return;
    }
    stopTicker();
    if (state()) {
        publish(disconnectedRecord(*state(), QString::fromLatin1(kConnectTimedOutMessage)));
    }
}

} // namespace vpn
