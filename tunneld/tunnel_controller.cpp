/*
 * Drives one WireGuard tunnel through its stages and holds the firewall block beside it. start()
 * sets up the block, interface, leak guard and DNS in that order, then a timer polls the handshake
 * and moves the stage between connecting and connected. Ends of the tunnel go through tearDown(),
 * which leaves the block alone; the block has its own pair, engageBlock() and liftBlock(). A
 * sign-in window suspends the block on a second timer. Setters signal listeners only when a value
 * changes.
 */
#include "tunneld/tunnel_controller.h"

#include "tunneld/command_runner.h"
#include "tunneld/kill_switch.h"
#include "tunneld/leak_guard.h"
#include "tunneld/log_text.h"
#include "tunneld/tunnel_error.h"
#include "tunneld/tunnel_protocol.h"
#include "tunneld/tunnel_routes.h"

#include "plugins/wireguard/tunnel_backend.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <cstdio>

namespace tunneld {

namespace stage = plugins::wireguard::stage;

namespace {

// The first handshake takes one round trip, so the helper looks for it often at first, and at
// its connecting poll interval once that has not been enough.
constexpr std::chrono::milliseconds kQuickHandshakeLook{5};
// At 5 ms a look, this allows about 50 quick looks before the slower interval takes over.
constexpr std::chrono::milliseconds kQuickHandshakeLooksFor{250};

void logLine(const QString &line) { std::fprintf(stderr, "zembrel-tunneld: %s\n", qPrintable(line)); }

} // namespace

TunnelController::TunnelController(TunnelSettings settings, QObject *parent)
    : QObject(parent),
      m_settings(std::move(settings)),
      m_dns(m_settings.resolvConfPath, m_settings.stateDirectory),
      m_blockRecord(m_settings.stateDirectory),
      m_stage(QString::fromLatin1(stage::kDisconnected))
{
    connect(&m_poll, &QTimer::timeout, this, &TunnelController::pollHandshake);
    m_signInWindow.setSingleShot(true);
    connect(&m_signInWindow, &QTimer::timeout, this, &TunnelController::signInWindowEnded);
}

TunnelController::~TunnelController()
{
    // The helper's own end (a restart, an upgrade) takes the tunnel down but not the block: the
    // user still wants protection, and the next helper holds the block until they lift it.
    tearDown();
    if (m_blocking) {
        logLine(QStringLiteral("the kill switch keeps blocking traffic until the user lifts it"));
    }
}

void TunnelController::start(const StartRequest &request, QObject *owner)
{
    // Planning comes first because it can throw: a configuration that is refused leaves the
    // running tunnel untouched.
    const TunnelPlan plan = planTunnel(request.wgQuickConfig);
    tearDown();
    // A window timer left running would put the block back later, even after a start without the
    // kill switch.
    closeSignInWindow();
    m_owner = owner;
    m_killSwitch = request.killSwitch;
    // engageBlock() reads its exceptions from this member, so it must be filled before the block
    // goes up. It outlives the tunnel, since a sign-in window that ends needs it again.
    m_openings = BlockOpenings{m_settings.interfaceName, plan.endpoints, request.allowedAddresses};
    m_probeTarget = chooseProbeTarget(plan);
    // The block is settled before the interface exists, so traffic is already held back while the
    // tunnel comes up. It lies outside the try below, whose clean-up does not touch it.
    if (m_killSwitch) {
        engageBlock();
    } else {
        liftBlock();
    }
    setStage(stage::kPreparing);
    logLine(QStringLiteral("starting the tunnel to %1 (kill switch %2)")
                .arg(logSafe(request.serverAddress), m_killSwitch ? QStringLiteral("on") : QStringLiteral("off")));
    QElapsedTimer bringUp;
    bringUp.start();
    try {
        m_interface = std::make_unique<WireGuardInterface>(m_settings.interfaceName, m_settings.stateDirectory);
        m_interface->create();
        // While the new interface is still down and carries nothing, so nothing goes around the
        // tunnel from its first packet; wireguard-go finishes starting meanwhile.
        m_leakGuarded = true;
        // The flag is already set at this point, so if engaging throws halfway, tearDown() still
        // releases whatever was put in place.
        LeakGuard::engage(
            planLeakGuard(m_openings, plan.config.interfaceSection.addresses, plan.config.interfaceSection.dns));
        m_interface->configure(plan);
        m_dns.apply(m_settings.interfaceName, plan.config.interfaceSection.dns);
    } catch (const TunnelError &) {
        tearDown();
        throw;
    }
    logLine(QStringLiteral("the tunnel interface is up after %1 ms; waiting for the first handshake")
                .arg(bringUp.elapsed()));
    setStage(stage::kConnecting);
    m_connecting.start();
    // The timer's first tick is one interval away, so a look is taken at once as well.
    // pollHandshake() adjusts the interval from then on.
    m_poll.start(kQuickHandshakeLook);
    pollHandshake();
}

// With keepBlock, the kill switch setting and the block both survive, so a following start can
// move to another server without a gap in protection.
void TunnelController::stop(StopMode mode)
{
    if (m_interface) {
        setStage(stage::kDisconnecting);
    }
    tearDown();
    m_owner.clear();
    if (mode == StopMode::liftBlock) {
        m_killSwitch = false;
        closeSignInWindow();
        liftBlock();
    } else if (m_blocking) {
        logLine(QStringLiteral("the tunnel is down; the kill switch keeps blocking"));
    }
}

void TunnelController::setKillSwitch(bool on)
{
    m_killSwitch = on;
    if (!on) {
        closeSignInWindow();
        liftBlock();
    } else if (m_interface) {
        // Uses the openings of the last start(). Without an interface only the setting changes.
        engageBlock();
    }
}

void TunnelController::engageBlock()
{
    // If this throws, nothing is recorded and m_blocking keeps its value, so listeners are not
    // told of a block that failed to go up.
    KillSwitch::engage(m_openings);
    try {
        m_blockRecord.save(m_openings);
    } catch (const TunnelError &error) {
        // The block is in place; only a helper started after a reboot would miss it.
        logLine(error.message());
    }
    setBlocking(true);
}

void TunnelController::liftBlock()
{
    // Not blocking means no table of ours: the helper's start found any it had left, and a
    // sign-in window has already taken it away.
    if (m_blocking) {
        KillSwitch::release();
    }
    // Removed even when no block is in place: an open sign-in window leaves the record behind, and
    // a later helper would otherwise restore a block the user has lifted.
    m_blockRecord.remove();
    setBlocking(false);
}

void TunnelController::setBlocking(bool blocking)
{
    if (m_blocking != blocking) {
        m_blocking = blocking;
        emit blockingChanged(m_blocking);
    }
}

// Ignores clients other than the one whose start() came last, so a second client hanging up does
// not end the first one's tunnel.
void TunnelController::ownerLeft(QObject *owner)
{
    if (!m_interface || m_owner != owner) {
        return;
    }
    if (m_killSwitch) {
        logLine(QStringLiteral("the client went away; the kill switch keeps the tunnel and its block"));
        return;
    }
    logLine(QStringLiteral("the client went away without stopping the tunnel; taking it down"));
    tearDown();
}

// Must run before the first start(), because it removes the interface and the rules under the same
// names a running tunnel uses. The block is handled last, from two sources: the table in the
// firewall and the record on disk.
void TunnelController::recoverLeftovers()
{
    WireGuardInterface::removeLeftover(m_settings.interfaceName, m_settings.stateDirectory);
    TunnelRoutes::removeRules();
    LeakGuard::release();
    m_dns.restore(m_settings.interfaceName);
    std::optional<BlockOpenings> recorded = m_blockRecord.load();
    if (KillSwitch::isEngaged()) {
        // A table without a readable record gives empty openings. The table itself is not
        // rewritten; the openings only matter if the block has to be engaged again.
        m_openings = recorded.value_or(BlockOpenings{});
        m_openings.interfaceName = m_settings.interfaceName;
        logLine(QStringLiteral("the kill switch found blocking stays until the user lifts it"));
        setBlocking(true);
    } else if (recorded) {
        // The interface name comes from the current settings, as it may differ from the one in use
        // when the record was written.
        recorded->interfaceName = m_settings.interfaceName;
        m_openings = *recorded;
        try {
            KillSwitch::engage(m_openings);
            logLine(QStringLiteral("the recorded kill switch blocks again until the user lifts it"));
            setBlocking(true);
        } catch (const TunnelError &error) {
            // A failure is only logged, so the helper still starts, with m_blocking false.
            logLine(error.message());
        }
    }
}

void TunnelController::pollHandshake()
{
    if (!m_interface) {
        return;
    }
    const std::optional<TunnelTraffic> traffic = m_interface->traffic();
    if (!traffic) {
        // The interface vanished under us (wireguard-go ended). The kill switch, if on, stays.
        logLine(QStringLiteral("the tunnel interface disappeared"));
        // This resets m_interface and stops the timer, so nothing below may run afterwards.
        tearDown();
        return;
    }
    setTraffic(traffic);
    const qint64 latest = traffic->latestHandshake;
    const qint64 age = QDateTime::currentSecsSinceEpoch() - latest;
    // A time of zero means no handshake yet. With the limit of 180 s, a handshake 180 s old still
    // counts as connected, and at 181 s the stage falls back to connecting.
    const bool fresh = latest > 0 && age <= kHandshakeStaleAfter.count();
    setStage(fresh ? stage::kConnected : stage::kConnecting);
    // Measured from the start of the tunnel, so a connection that goes stale later is polled at
    // the connecting interval, not the quick one. By default that means 5 ms, then 50 ms, and 1000
    // ms once connected.
    const bool quick = !m_connecting.hasExpired(kQuickHandshakeLooksFor.count());
    const auto interval = fresh ? m_settings.handshakePollConnected
                          : quick ? kQuickHandshakeLook
                                  : m_settings.handshakePollConnecting;
    // Starting a running timer begins its interval anew, so it is left alone unless the interval
    // changes.
    if (m_poll.intervalAsDuration() != interval) {
        m_poll.start(interval);
    }
}

// Safe to call in any state, including with no tunnel or after a start that failed halfway: each
// step checks what is there or is harmless to repeat. It leaves m_killSwitch, the block and the
// owner as they are, for the callers to decide.
void TunnelController::tearDown()
{
    // Also when a stop cut the start short: what the start set up comes down.
    const UninterruptibleCommands teardownRunsToTheEnd;
    m_poll.stop();
    if (m_interface) {
        QElapsedTimer removal;
        removal.start();
        m_interface->remove();
        m_interface.reset();
        logLine(QStringLiteral("the tunnel interface was removed in %1 ms").arg(removal.elapsed()));
    }
    if (m_leakGuarded) {
        try {
            LeakGuard::release();
            // Cleared only after a successful release, so a failed one is tried again at the next
            // teardown. The exception is caught here so that the DNS settings are still restored.
            m_leakGuarded = false;
        } catch (const TunnelError &error) {
            logLine(error.message());
        }
    }
    m_dns.restore(m_settings.interfaceName);
    m_probeTarget.reset();
    setTraffic(std::nullopt);
    setStage(stage::kDisconnected);
}

void TunnelController::probe()
{
    if (!m_interface) {
        throw TunnelError(QStringLiteral("No tunnel is up to send a probe through."));
    }
    if (!m_probeTarget) {
        throw TunnelError(QStringLiteral("The tunnel has no address inside it to send a probe to."));
    }
    sendProbe(m_settings.interfaceName, *m_probeTarget);
}

void TunnelController::openForSignIn(int seconds)
{
    if (seconds < 1 || seconds > protocol::kMaxSignInSeconds) {
        throw TunnelError(
            QStringLiteral("A sign-in window lasts from 1 to %1 seconds.").arg(protocol::kMaxSignInSeconds));
    }
    if (m_interface) {
        throw TunnelError(QStringLiteral("The kill switch's block can only be lifted for signing in to a network "
                                         "while no tunnel is up."));
    }
    // While a window is open m_blocking is already false, so the open window has to be recognised
    // by its end time for a renewal to be accepted.
    const bool windowOpen = m_signInOpenUntil != 0;
    if (!m_blocking && !windowOpen) {
        throw TunnelError(QStringLiteral("The kill switch is not blocking, so nothing needs to be lifted for "
                                         "signing in to this network."));
    }
    // The table goes but its record stays: a helper restarted meanwhile puts the block back.
    KillSwitch::release();
    setBlocking(false);
    // Restarting the timer replaces what was left of it: 40 s into a 60 s window, asking for 120 s
    // makes it end 120 s from now.
    m_signInWindow.start(std::chrono::seconds(seconds));
    // The end in wall-clock time is for listeners and marks the window as open; the timer alone
    // closes it.
    m_signInOpenUntil = QDateTime::currentSecsSinceEpoch() + seconds;
    logLine(QStringLiteral("the kill switch lets everything through for %1 s so the user can sign in to the "
                           "network")
                .arg(seconds));
    emit signInWindowChanged(m_signInOpenUntil);
}

// Stops the timer even when no window is marked open, and announces the closing only once. The
// field is zeroed before the signal, so a listener that calls back in finds the window closed.
void TunnelController::closeSignInWindow()
{
    m_signInWindow.stop();
    if (m_signInOpenUntil != 0) {
        m_signInOpenUntil = 0;
        emit signInWindowChanged(0);
    }
}

// Runs only when the timer expires, since closing the window early stops it. The block is rebuilt
// from m_openings, which opening the window left unchanged.
void TunnelController::signInWindowEnded()
{
    // The block first: whoever hears that the window closed may rely on it being back.
    try {
        engageBlock();
        logLine(QStringLiteral("the sign-in window closed; the kill switch blocks again"));
    } catch (const TunnelError &error) {
        logLine(error.message());
    }
    closeSignInWindow();
}

// An unchanged reading sends no signal, which matters because the poll can arrive here every few
// milliseconds.
void TunnelController::setTraffic(const std::optional<TunnelTraffic> &traffic)
{
    if (m_traffic != traffic) {
        m_traffic = traffic;
        emit trafficChanged(m_traffic);
    }
}

// Compares first because each poll sets the stage again; listeners hear of transitions only.
void TunnelController::setStage(const char *stage)
{
    if (m_stage == QLatin1String(stage)) {
        return;
    }
    m_stage = QString::fromLatin1(stage);
    emit stageChanged(m_stage);
}

} // namespace tunneld
