// Keeping a connection alive: the tunnel's health on every poll, bringing a lost connection
// back, and the sign-in window for networks that hide behind a login page.
#include "app/vpn/vpn_controller.h"

#include "app/core/detached_task.h"
#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"
#include "app/servers/home_controller.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"
#include "app/vpn/error_text.h"
#include "app/vpn/traffic_text.h"
#include "app/vpn/vpn_repository.h"
#include "app/vpn/vps_by_address.h"

#include <QPointer>

#include <algorithm>

namespace vpn {

namespace {

constexpr auto kSignInFailedMessage = "The kill switch could not be paused for the network's sign-in: ";

} // namespace

QCoro::Task<> VpnController::reconnect(ReconnectReason reason)
{
    if (!m_inGraph || !state() || state()->status != VpnStatus::connected || isConnectingHeld()) {
        co_return;
    }
    const QPointer<VpnController> self(this);
    const QPointer<VpnRepository> repository = liveRepository();
    if (!repository) {
        co_return;
    }
    const VpnState before = *state();
    const QString server = before.currentServer.value_or(QString());
    logSink(QStringLiteral("Reconnecting (%1) to %2").arg(reconnectReasonText(reason), server));

    // From here the old connection is over: a running switch and the fastest check stop, and the
    // record says reconnecting while the old tunnel goes down, not what the tunnel does meanwhile.
    const quint64 generation = ++m_connectGeneration;
    ++m_switchGeneration;
    m_reconnectHolding = generation;
    m_postConnectCheck.stop();
    stopTicker();
    {
        VpnState next = before;
        next.status = VpnStatus::connecting;
        next.isReconnecting = true;
        next.errorMessage.reset();
        next.bytesIn = next.bytesOut = QStringLiteral("0");
        next.connectedTime = std::chrono::milliseconds(0);
        next.connectionStartTime.reset();
        next.isGettingConfig = false;
        publish(next);
    }
    // The connect below starts a fresh tunnel, with a fresh handshake, instead of taking the old
    // one over.
    m_lastFailureAt = QDateTime::currentDateTime();
    std::optional<qint64> machineId;
    if (const std::optional<servers::VpsServer> machine = findVpsByAddress(m_home->state(), server)) {
        machineId = machine->id;
    }
    try {
        co_await repository->disconnectTunnel(BlockAfterStop::keep);
    } catch (...) {
        logSink(QStringLiteral("Reconnect: dropping the old tunnel failed: ")
                + core::loggableErrorText(std::current_exception()));
    }
    if (!machineId) {
        try {
            const storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
            machineId = preferences->getInt(QLatin1String(storage::keys::kCurrentVpsServerId));
        } catch (...) {
            logSink(QStringLiteral("Reconnect: reading the machine in use failed: ")
                    + core::loggableErrorText(std::current_exception()));
        }
    }
    // A disconnect meanwhile (the user's, or sign-out) ends it here.
    if (!isLive(self) || m_connectGeneration != generation || !state() || !repository) {
        co_return;
    }
    Healing healing{.handshakeWait = m_settings.timings.lostMachineHandshakeWait};
    if (reason == ReconnectReason::deadTunnel && machineId) {
        const QDateTime now = QDateTime::currentDateTime();
        healing.passOver = *machineId == m_lostMachine && m_lostAt.isValid()
                           && m_lostAt.msecsTo(now) < m_settings.timings.relapseWindow.count();
        m_lostMachine = *machineId;
        m_lostAt = now;
    }
    // The same machine first, once, then the failover order exactly as a connect walks it;
    // the connect keeps the block between its attempts and after its last.
    QCoro::Task<> connecting =
        connect(before.protocol, server, machineId.value_or(0), std::nullopt, std::nullopt, healing);
    co_await std::move(connecting);
    if (isLive(self) && m_reconnectHolding == generation) {
        m_reconnectHolding = 0;
    }
}

QCoro::Task<> VpnController::sampleTraffic()
{
    if (!m_inGraph || !state() || state()->status != VpnStatus::connected || isConnectingHeld()) {
        co_return;
    }
    const QPointer<VpnController> self(this);
    const QPointer<VpnRepository> repository = liveRepository();
    if (!repository) {
        co_return;
    }
    std::optional<TrafficSample> sample;
    try {
        QCoro::Task<std::optional<TrafficSample>> reading = repository->traffic();
        sample = co_await std::move(reading);
    } catch (...) {
        if (isLive(self) && !m_trafficUnreadable) {
            m_trafficUnreadable = true;
            logSink(QStringLiteral("Reading the tunnel's traffic failed: ")
                    + core::loggableErrorText(std::current_exception()));
        }
        co_return;
    }
    if (!isLive(self) || !sample || !repository || !state() || state()->status != VpnStatus::connected
        || isConnectingHeld()) {
        co_return;
    }
    VpnState next = *state();
    next.bytesIn = trafficText(sample->rxBytes);
    next.bytesOut = trafficText(sample->txBytes);
    publish(next);
    switch (m_health.add(*sample)) {
    case TunnelVerdict::alive:
        break;
    case TunnelVerdict::probe:
        core::startDetached(repository->probe(), QStringLiteral("Probing the tunnel failed"));
        break;
    case TunnelVerdict::dead:
        logSink(QStringLiteral("The tunnel carries no traffic any more"));
        core::startDetached(reconnect(ReconnectReason::deadTunnel),
                            QStringLiteral("Reconnecting a dead tunnel failed"));
        break;
    }
}

QCoro::Task<> VpnController::openForSignIn()
{
    if (!m_inGraph || !state() || !state()->isBlocking || isActive(state()->status)) {
        co_return;
    }
    const QPointer<VpnController> self(this);
    const QPointer<VpnRepository> repository = liveRepository();
    if (!repository) {
        co_return;
    }
    const auto window = std::chrono::duration_cast<std::chrono::seconds>(m_settings.timings.signInWindow);
    logSink(QStringLiteral("Pausing the kill switch for the network's sign-in (%1 s)").arg(window.count()));
    try {
        QCoro::Task<> opening = repository->openForSignIn(window);
        co_await std::move(opening);
    } catch (...) {
        logSink(QStringLiteral("Opening the sign-in window failed: ")
                + core::loggableErrorText(std::current_exception()));
        if (isLive(self) && state()) {
            VpnState next = *state();
            next.errorMessage = QString::fromLatin1(kSignInFailedMessage) + errorText(std::current_exception());
            publish(next);
        }
    }
}

void VpnController::onSignInWindowChanged()
{
    const QPointer<VpnRepository> repository = liveRepository();
    if (!repository) {
        return;
    }
    m_signInOpenUntil = repository->signInOpenUntil();
    m_signInExpiry.stop();
    if (m_signInOpenUntil) {
        // The plug-in closes the window itself; the record does not wait for its word to stop
        // saying it is open.
        const qint64 left = QDateTime::currentDateTime().msecsTo(*m_signInOpenUntil);
        m_signInExpiry.start(std::chrono::milliseconds(std::max<qint64>(left, 0)));
    }
    if (state()) {
        publish(*state());
    }
}

void VpnController::expireSignInWindow()
{
    m_signInOpenUntil.reset();
    if (state()) {
        publish(*state());
    }
}

} // namespace vpn
