/*
 * Plays out a tunnel's life with timers instead of network traffic. A start or stop queues the
 * stages ahead, a single-shot timer walks through them, and every stage change passes through one
 * function that sets up or clears the counters before it signals. Further timers grow the
 * counters, silence a dying server and end the sign-in window. Initialisation must come before a
 * start. The blocking flag moves separately from the stage, so a block can outlast the tunnel it
 * came with.
 */
#include "plugins/wireguard/simulated_tunnel.h"

#include "plugins/wireguard/wireguard_config.h"

#include "engine/channel_error.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QPointer>

namespace plugins::wireguard {

namespace {

// What one interval of a live tunnel carries each way, and one probe (an ICMP echo in a
// WireGuard data packet).
constexpr qint64 kBytesPerInterval = 1480;
constexpr qint64 kProbeBytes = 128;

} // namespace

SimulatedTunnel::SimulatedTunnel(SimulatedTunnelSettings settings, QObject *parent)
    : TunnelBackend(parent), m_settings(settings), m_stage(QString::fromLatin1(stage::kDisconnected))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SimulatedTunnel::advance);
    // The traffic timer is the one that repeats; the others each mark a single moment.
    connect(&m_trafficTimer, &QTimer::timeout, this, &SimulatedTunnel::countTraffic);
    m_dyingTimer.setSingleShot(true);
    connect(&m_dyingTimer, &QTimer::timeout, this, &SimulatedTunnel::serverDied);
    m_signInWindow.setSingleShot(true);
    connect(&m_signInWindow, &QTimer::timeout, this, &SimulatedTunnel::signInWindowEnded);
}

QCoro::Task<> SimulatedTunnel::initialize(TunnelInitialization initialization)
{
    // A name of white space alone counts as missing. A failed call leaves an earlier name in
    // place.
    if (initialization.serviceName.trimmed().isEmpty()) {
        throw engine::ChannelError(
            QStringLiteral("The WireGuard tunnel cannot be initialised without a service name (win32ServiceName)."));
    }
    m_serviceName = initialization.serviceName;
    co_return;
}

// All checks come before the first change of state, so a refused start leaves a running tunnel,
// its block and its remaining stages as they were.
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
    // Closed before the block is set, otherwise the window's timer could later switch blocking on
    // for a start that asked for no kill switch.
    closeSignInWindow();
    setBlocking(request.killSwitch);
    // Raised before follow() signals the new stage, so a "stop" woken by that signal sees that it
    // has been replaced and returns.
    ++m_generation;
    // For an unreachable server no connected step is queued, so the stage rests at connecting
    // until another start or stop.
    if (!reachable(request.serverAddress)) {
        follow(stage::kPreparing, {{m_settings.preparingDelay, stage::kConnecting}});
    } else {
        follow(stage::kPreparing,
               {{m_settings.preparingDelay, stage::kConnecting}, {m_settings.connectingDelay, stage::kConnected}});
    }
    co_return;
}

QCoro::Task<> SimulatedTunnel::setKillSwitch(bool on)
{
    // An open sign-in window would put the block back when it ends, so switching off has to cancel
    // it too. Switching on while disconnected blocks nothing; the next start brings its own
    // setting.
    if (!on) {
        closeSignInWindow();
    }
    if (!on || m_stage != QLatin1String(stage::kDisconnected)) {
        setBlocking(on);
    }
    co_return;
}

QCoro::Task<> SimulatedTunnel::stop(TunnelStopRequest request)
{
    // With keepBlock an open sign-in window keeps running and restores the block at its end.
    if (!request.keepBlock) {
        closeSignInWindow();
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
    // The object may be destroyed while this waits, so each round goes through the guarded pointer
    // and compares with a local copy of the generation.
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
    // The timer is armed before the stage is entered, because a listener may call start or stop
    // from the signal and that newer schedule must not be overwritten afterwards. Delays count
    // from the step before: with 100 ms and 200 ms, connecting comes at 100 ms and connected at
    // 300 ms.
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
    // Copied and removed before enter(), whose listeners may replace the whole queue.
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
    // Connecting anew starts the counters from zero; any other stage clears them, so traffic()
    // then answers empty.
    if (qstrcmp(stage, stage::kConnected) == 0) {
        startCounting();
    } else {
        stopCounting();
    }
    // Last in every change: a listener may call back into the tunnel from here.
    m_stage = QString::fromLatin1(stage);
    emit stageChanged(m_stage);
}

QCoro::Task<std::optional<TunnelTraffic>> SimulatedTunnel::traffic() { co_return m_traffic; }

QCoro::Task<> SimulatedTunnel::probe()
{
    if (!m_traffic) {
        throw engine::ChannelError(QStringLiteral("No tunnel is up to send a probe through."));
    }
    // With a silent server only the sent bytes grow, by 128 for each probe, which lets a caller
    // notice the missing answer. The handshake time is not touched.
    m_traffic->txBytes += kProbeBytes;
    if (!m_silent) {
        m_traffic->rxBytes += kProbeBytes;
    }
    co_return;
}

QCoro::Task<> SimulatedTunnel::openForSignIn(int seconds)
{
    if (m_stage != QLatin1String(stage::kDisconnected)) {
        throw engine::ChannelError(QStringLiteral("The kill switch's block can only be lifted for signing in to a "
                                                  "network while no tunnel is up."));
    }
    // An open window has already lifted the block, so it also counts here: a second call restarts
    // the window with the new length instead of failing.
    if (!m_blocking && m_signInOpenUntil == 0) {
        throw engine::ChannelError(QStringLiteral("The kill switch is not blocking, so nothing needs to be lifted for "
                                                  "signing in to this network."));
    }
    setBlocking(false);
    m_signInWindow.start(std::chrono::seconds(seconds));
    // Kept as seconds since the epoch, with 0 meaning no window: opened at 1000 for 60 seconds, it
    // holds 1060.
    m_signInOpenUntil = QDateTime::currentSecsSinceEpoch() + seconds;
    emit signInWindowChanged(m_signInOpenUntil);
    co_return;
}

// Leaves the block alone; callers decide whether it returns. The signal goes out only if a window
// was open.
void SimulatedTunnel::closeSignInWindow()
{
    m_signInWindow.stop();
    if (m_signInOpenUntil != 0) {
        m_signInOpenUntil = 0;
        emit signInWindowChanged(0);
    }
}

void SimulatedTunnel::signInWindowEnded()
{
    // The block returns before the window is reported closed, so a listener to that report finds
    // it already in place.
    setBlocking(true);
    closeSignInWindow();
}

void SimulatedTunnel::startCounting()
{
    m_traffic = TunnelTraffic{.rxBytes = 0, .txBytes = 0, .latestHandshake = QDateTime::currentSecsSinceEpoch()};
    m_silent = false;
    m_trafficTimer.start(m_settings.trafficInterval);
    if (m_settings.dyingServers.contains(m_serverAddress)) {
        m_dyingTimer.start(m_settings.dyingAfter);
    }
}

void SimulatedTunnel::stopCounting()
{
    m_trafficTimer.stop();
    // A server left before its time is up is not marked dead.
    m_dyingTimer.stop();
    m_traffic.reset();
    m_silent = false;
}

void SimulatedTunnel::countTraffic()
{
    if (!m_traffic || m_silent) {
        return;
    }
    m_traffic->rxBytes += kBytesPerInterval;
    m_traffic->txBytes += kBytesPerInterval;
    m_traffic->latestHandshake = QDateTime::currentSecsSinceEpoch();
}

void SimulatedTunnel::serverDied()
{
    // The stage stays connected; only the stalled counters and handshake show the loss. The
    // address stays in the set for the life of this object, so later starts to it stop at
    // connecting.
    m_silent = true;
    m_deadServers.insert(m_serverAddress);
}

bool SimulatedTunnel::reachable(const QString &serverAddress) const
{
    return !m_settings.unreachableServers.contains(serverAddress) && !m_deadServers.contains(serverAddress);
}

} // namespace plugins::wireguard
