#include "plugins/wireguard/simulated_tunnel.h"

#include "plugins/wireguard/wireguard_config.h"

#include "engine/channel_error.h"

#include <QCoroSignal>
#include <QPointer>

namespace plugins::wireguard {

SimulatedTunnel::SimulatedTunnel(SimulatedTunnelSettings settings, QObject *parent)
    : TunnelBackend(parent), m_settings(settings), m_stage(QString::fromLatin1(stage::kDisconnected))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SimulatedTunnel::advance);
}

QCoro::Task<> SimulatedTunnel::initialize(TunnelInitialization initialization)
{
    if (initialization.serviceName.trimmed().isEmpty()) {
        throw engine::ChannelError(
            QStringLiteral("The WireGuard tunnel cannot be initialised without a service name (win32ServiceName)."));
    }
    m_serviceName = initialization.serviceName;
    co_return;
}

QCoro::Task<> SimulatedTunnel::start(TunnelStartRequest request)
{
    if (m_serviceName.isEmpty()) {
        throw engine::ChannelError(QStringLiteral("The WireGuard tunnel was not initialised; \"initialize\" must come "
                                                  "before \"start\"."));
    }
    const engine::ParseResult<WgQuickConfig> config = parseWgQuickConfig(request.wgQuickConfig);
    if (!config.ok()) {
        throw engine::ChannelError(config.error);
    }
    if (m_settings.refusePermission) {
        throw engine::ChannelError(QString::fromLatin1(kPermissionDeniedMessage));
    }
    m_serverAddress = request.serverAddress;
    setBlocking(request.killSwitch);
    ++m_generation;
    if (m_settings.unreachableServers.contains(request.serverAddress)) {
        follow(stage::kPreparing, {{m_settings.preparingDelay, stage::kConnecting}});
    } else {
        follow(stage::kPreparing,
               {{m_settings.preparingDelay, stage::kConnecting}, {m_settings.connectingDelay, stage::kConnected}});
    }
    co_return;
}

QCoro::Task<> SimulatedTunnel::setKillSwitch(bool on)
{
    if (!on || m_stage != QLatin1String(stage::kDisconnected)) {
        setBlocking(on);
    }
    co_return;
}

QCoro::Task<> SimulatedTunnel::stop(TunnelStopRequest request)
{
    if (!request.keepBlock) {
        setBlocking(false);
    }
    if (m_stage == QLatin1String(stage::kDisconnected)) {
        co_return;
    }
    if (m_stage != QLatin1String(stage::kDisconnecting)) {
        ++m_generation;
        follow(stage::kDisconnecting, {{m_settings.disconnectingDelay, stage::kDisconnected}});
    }
    // A second "stop" during the same teardown waits for that teardown.
    const quint64 generation = m_generation;
    const QPointer<SimulatedTunnel> self(this);
    while (SimulatedTunnel *tunnel = self.data()) {
        if (tunnel->m_generation != generation || tunnel->m_stage == QLatin1String(stage::kDisconnected)) {
            break;
        }
        co_await qCoro(tunnel, &SimulatedTunnel::stageChanged);
    }
}

void SimulatedTunnel::follow(const char *stage, std::deque<Step> steps)
{
    m_timer.stop();
    m_steps = std::move(steps);
    if (!m_steps.empty()) {
        m_timer.start(m_steps.front().delay);
    }
    enter(stage);
}

void SimulatedTunnel::advance()
{
    if (m_steps.empty()) {
        return;
    }
    const Step step = m_steps.front();
    m_steps.pop_front();
    if (!m_steps.empty()) {
        m_timer.start(m_steps.front().delay);
    }
    enter(step.stage);
}

void SimulatedTunnel::setBlocking(bool blocking)
{
    if (m_blocking != blocking) {
        m_blocking = blocking;
        emit blockingChanged(m_blocking);
    }
}

void SimulatedTunnel::enter(const char *stage)
{
    // Last in every change: a listener may call back into the tunnel from here.
    m_stage = QString::fromLatin1(stage);
    emit stageChanged(m_stage);
}

} // namespace plugins::wireguard
