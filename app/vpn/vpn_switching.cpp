// Disconnect and fastest-location switching of VpnController.
#include "app/vpn/vpn_controller.h"

#include "app/backend/secret_redaction.h"
#include "app/servers/home_controller.h"
#include "app/servers/machine_ranking.h"
#include "app/shell/log_sink.h"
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

QString key(const char *name) { return QLatin1String(name); }

// Whether a failed fetch is worth another try: anything but an answer that says this machine
// will not serve us (401, 403, 426, 429 ...).
bool worthAnotherFetch(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ConfigRequestError &failure) {
        return failure.allowsAnotherMachine();
    } catch (...) {
        return true;
    }
}

} // namespace

QCoro::Task<> VpnController::disconnect()
{
    if (!state()) {
        co_return;
    }
    const QPointer<VpnController> self(this);
    const QPointer<VpnRepository> repository(&this->repository());
    stopConnectTimeout();
    m_timedOut = false;
    ++m_connectGeneration;
    ++m_switchGeneration;
    m_lastFailureAt = QDateTime::currentDateTime();
    m_postConnectCheck.stop();

    logSink(QStringLiteral("Disconnecting from VPN for protocol: ") + toText(state()->protocol));
    try {
        if (!repository) {
            throw std::runtime_error("the VPN repository is gone");
        }
        co_await repository->disconnectTunnel();
        storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
        co_await removeStored(*preferences, keys::kDuration);
        if (!self) {
            co_return;
        }
        if (state()) {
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
        if (self && state()) {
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
    return m_switchGeneration != generation || !state();
}

bool VpnController::failedRecently(qint64 vpsId) const
{
    const auto found = m_failedAt.constFind(vpsId);
    return found != m_failedAt.constEnd()
           && found->msecsTo(QDateTime::currentDateTime()) < m_settings.timings.failedMachineAvoidance.count();
}

QCoro::Task<> VpnController::postConnectCheck()
{
    if (m_switchInProgress || !state() || state()->status != VpnStatus::connected) {
        co_return;
    }
    const servers::HomeState home = servers::homeProvider(m_graph).state();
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
    if (current.isEmpty()) {
        storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
        if (!self) {
            co_return;
        }
        current = preferences->getString(key(keys::kCurrentServer)).value_or(QString());
    }
    if (current.isEmpty() || current == best->domain || current == best->ip || failedRecently(best->id)) {
        co_return;
    }
    if (state() && state()->status == VpnStatus::connected && !m_switchInProgress) {
        QCoro::Task<> switching = switchToFastest(*best, current);
        co_await std::move(switching);
    }
}

QCoro::Task<> VpnController::switchToFastest(servers::VpsServer target, QString oldAddress)
{
    if (!state()) {
        co_return;
    }
    const QPointer<VpnController> self(this);
    const QPointer<VpnRepository> repository(&this->repository());
    const VpnProtocol protocol = state()->protocol;
    std::optional<qint64> oldId;
    if (const auto old = findVpsByAddress(servers::homeProvider(m_graph).state(), oldAddress)) {
        oldId = old->id;
    } else {
        storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
        if (!self) {
            co_return;
        }
        oldId = preferences->getInt(key(keys::kCurrentVpsServerId));
    }

    const quint64 generation = ++m_switchGeneration;
    m_switchInProgress = true;
    logSink(
        QStringLiteral("Fastest changed: %1 -> %2 (vps_server_id=%3)").arg(oldAddress, target.domain).arg(target.id));
    const auto superseded = [&] { return !self || !repository || isSwitchSuperseded(generation); };
    const auto stop = [&] {
        if (self) {
            m_switchInProgress = false;
        }
    };

    try {
        std::optional<ConfigChoice> choice;
        for (int fetch = 1; fetch <= kSwitchFetchTries && !choice; ++fetch) {
            if (superseded()) {
                stop();
                co_return;
            }
            std::exception_ptr failure;
            try {
                const QString config = co_await repository->requestConfig(target.id);
                choice = ConfigChoice{.machine = target, .config = prepareConfig(config)};
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                logSink(QStringLiteral("Fastest switch: config fetch %1 failed: ").arg(fetch)
                        + backend::loggableErrorText(failure));
                if (!worthAnotherFetch(failure)) {
                    break;
                }
                if (fetch < kSwitchFetchTries) {
                    co_await engine::sleep(m_settings.timings.switchFetchPause);
                }
            }
        }
        if (!self) {
            co_return;
        }
        if (!choice) {
            m_failedAt.insert(target.id, QDateTime::currentDateTime());
            stop();
            co_return;
        }

        for (int attempt = 1; attempt <= kSwitchAttempts; ++attempt) {
            if (superseded()) {
                stop();
                co_return;
            }
            // So that the connect below does not adopt the old tunnel.
            m_lastFailureAt = QDateTime::currentDateTime();
            try {
                co_await repository->disconnectTunnel();
            } catch (...) {
                logSink(QStringLiteral("Fastest switch: dropping old tunnel failed: ")
                        + backend::loggableErrorText(std::current_exception()));
            }
            co_await engine::sleep(m_settings.timings.oldTunnelDropPause);
            if (superseded()) {
                stop();
                co_return;
            }
            QCoro::Task<> connecting = connect(protocol, target.domain, target.id, true, choice);
            co_await std::move(connecting);
            if (superseded()) {
                stop();
                co_return;
            }
            if (state()->status == VpnStatus::connected && state()->currentServer == target.domain) {
                m_failedAt.remove(target.id);
                logSink(QStringLiteral("Fastest switch: connected to ") + target.domain);
                stop();
                co_return;
            }
            logSink(QStringLiteral("Fastest switch: attempt %1 to %2 failed").arg(attempt).arg(target.domain));
            co_await engine::sleep(m_settings.timings.switchAttemptPause);
        }
        if (!self) {
            co_return;
        }

        m_failedAt.insert(target.id, QDateTime::currentDateTime());
        if (!oldId) {
            stop();
            co_return;
        }
        logSink(QStringLiteral("Fastest switch: falling back to ") + oldAddress);
        for (int fallback = 1; fallback <= kFallbackConnects; ++fallback) {
            if (superseded()) {
                break;
            }
            QCoro::Task<> fallingBack = connect(protocol, oldAddress, *oldId, fallback == 1);
            co_await std::move(fallingBack);
            if (superseded() || state()->status == VpnStatus::connected) {
                break;
            }
        }
        stop();
    } catch (...) {
        stop();
        throw;
    }
}

} // namespace vpn
