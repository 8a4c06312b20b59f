/*
 * Keeps one published VpnState in line with what the tunnel reports. build() reads the first
 * status and the stored preferences, publishes a first record and completes m_built; from then on
 * timers, repository signals and preference changes start short coroutines that observe the
 * tunnel. Their results go through publish(), which adds the fields derived from the controller's
 * own flags. Because the controller or the repository can go away during a wait, coroutines hold a
 * QPointer to each and test them again before going on. A status reading passes through
 * applyTunnelStatus(), which decides whether to ignore it, stop a late tunnel, reconnect or update
 * the record.
 */
#include "app/vpn/vpn_controller.h"

#include "app/core/detached_task.h"
#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"
#include "app/core/state_graph.h"
#include "app/servers/home_controller.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"
#include "app/vpn/connection_timestamp.h"
#include "app/vpn/error_text.h"
#include "app/vpn/graph_departure.h"
#include "app/vpn/preference_writes.h"
#include "app/vpn/usable_ip.h"
#include "app/vpn/vpn_repository.h"

#include <QPointer>

namespace vpn {

namespace {

namespace keys = storage::keys;

QString key(const char *name) { return QLatin1String(name); }

// Measured from the wall clock, with no start counting as zero: a start at 12:00:00 read at
// 12:01:30 gives 90000 ms.
std::chrono::milliseconds elapsedSince(const std::optional<QDateTime> &start)
{
    return start ? std::chrono::milliseconds(start->msecsTo(QDateTime::currentDateTime()))
                 : std::chrono::milliseconds(0);
}

// The start of a connection as stored: "duration", else "connectTime".
std::optional<QDateTime> storedStart(const storage::PreferencesStore &preferences)
{
    // The first key wins by being present, not by being readable: if its text does not parse, the
    // second key is not tried.
    const std::optional<QString> text = preferences.getString(key(keys::kDuration))
                                            ? preferences.getString(key(keys::kDuration))
                                            : preferences.getString(key(keys::kConnectTime));
    return text ? parseTimestamp(*text) : std::nullopt;
}

// A change that only moved the elapsed time (the ticker) or the byte counts (the polls); the
// log leaves those out so a connection stays readable.
bool onlyCountersMoved(const std::optional<VpnState> &previous, const std::optional<VpnState> &next)
{
    // Gaining or losing the record is more than a counter change, so the first state reaches the
    // log.
    if (!previous || !next) {
        return false;
    }
    // Puts the three counters of the old record into a copy of the new one and compares. If
    // connectedTime went from 5 s to 6 s and nothing else changed, the copies are equal and the
    // change stays out of the log; a new status makes them differ.
    VpnState same = *next;
    same.connectedTime = previous->connectedTime;
    same.bytesIn = previous->bytesIn;
    same.bytesOut = previous->bytesOut;
    return same == *previous;
}

TunnelHealthLimits healthLimits(const VpnTimings &timings)
{
    return TunnelHealthLimits{.deadAfter = timings.deadTunnelLimit,
                              .probeInterval = timings.probeInterval,
                              .handshakeAgeLimit = timings.handshakeAgeLimit};
}

// A timer may be dropped from inside its own timeout; it is deleted once that returns.
void discardTimer(std::unique_ptr<QTimer> &timer)
{
    if (timer) {
        timer->stop();
        // release() empties the pointer before the deferred deletion, so the owner does not delete
        // the timer a second time and a null pointer at once means that no timer runs.
        timer.release()->deleteLater();
    }
}

} // namespace

VpnController::VpnController(core::StateGraph &graph) : VpnController(graph, Settings{}) {}

VpnController::VpnController(core::StateGraph &graph, Settings settings)
    : m_graph(graph),
      m_settings(settings),
      m_health(healthLimits(m_settings.timings)),
      m_home(
          graph, this,
          [this](servers::HomeController &home, QObject *context) {
              home.stateHolder().listen(context, [this](const servers::HomeState &, const servers::HomeState &) {
                  restartPostConnectCheck();
              });
          },
          [this] {
              // After the graph has dropped this controller it must not ask for a new
              // HomeController.
              if (m_inGraph) {
                  (void)m_home.get(); // listen to the catalogue's successor
              }
          })
{
    // The object can outlive its place in the graph. Clearing the flag makes suspended coroutines
    // fail their next isLive() test, and stopping the timers keeps new ones from being started by
    // a timeout.
    whenDiscarded(graph, this, [this] {
        m_inGraph = false;
        stopTimers();
    });
    m_signInExpiry.setSingleShot(true);
    QObject::connect(&m_signInExpiry, &QTimer::timeout, this, &VpnController::expireSignInWindow);
    m_postConnectCheck.setSingleShot(true);
    m_postConnectCheck.setInterval(m_settings.timings.postConnectCheckDelay);
    QObject::connect(&m_postConnectCheck, &QTimer::timeout, this,
                     [this] { core::startDetached(postConnectCheck(), QStringLiteral("Post-connect check failed")); });
    m_state.listen(this, [](const std::optional<VpnState> &previous, const std::optional<VpnState> &next) {
        if (next && !onlyCountersMoved(previous, next)) {
            logSink(QStringLiteral("VPN state: ") + next->toString());
        }
    });
    (void)m_home.get();
    // A constructor cannot wait, so the state stays empty until this detached task publishes;
    // callers that need it wait on firstState().
    core::startDetached(build(), QStringLiteral("Building the first VPN state failed"));
}

VpnController::~VpnController()
{
    // Disposal cancels every timer of the connection.
    m_postConnectCheck.stop();
    m_ticker.reset();
    m_statusPoll.reset();
    m_connectTimeout.reset();
}

// The pointer is tested first because it turns null when the object is destroyed, and reading
// m_inGraph would then touch freed memory.
bool VpnController::isLive(const QPointer<VpnController> &self) { return self && self->m_inGraph; }

QPointer<VpnRepository> VpnController::liveRepository() const
{
    // The result turns null if the repository is destroyed during a caller's wait, so a caller
    // that uses it after a co_await has to test it again.
    return m_inGraph ? QPointer<VpnRepository>(&vpnRepositoryProvider(m_graph)) : nullptr;
}

void VpnController::stopTimers()
{
    // The two timers held by value are just stopped and can be started again; the three held by
    // pointer are dropped, since their null state means not running.
    m_postConnectCheck.stop();
    m_signInExpiry.stop();
    discardTimer(m_ticker);
    discardTimer(m_statusPoll);
    discardTimer(m_connectTimeout);
}

QCoro::Task<VpnState> VpnController::firstState() const
{
    // The copy lives in the coroutine's own frame, so the wait does not read the member through a
    // controller that may be gone by then.
    const engine::SharedCompletion<VpnState> built = m_built;
    co_return co_await built.wait();
}

// Overwrites the derived fields whatever the caller put there, so callers may copy state(), change
// what they need and pass it on. With m_blockHeld true, a connected record gets isBlocking false
// and a disconnected one gets true.
void VpnController::publish(VpnState next)
{
    next.isBlocking = m_blockHeld && next.status != VpnStatus::connected;
    next.signInOpenUntil = m_signInOpenUntil;
    // A reconnect lasts while the record says connecting; whatever ends it says so by the status.
    next.isReconnecting = next.isReconnecting && next.status == VpnStatus::connecting;
    // Must run before the new record is set, while state() still returns the previous one.
    // Connecting to connected resets the health data; connected to connected, as on a tick, leaves
    // it alone.
    if (next.status == VpnStatus::connected && (!state() || state()->status != VpnStatus::connected)) {
        // A new connection: its counters start afresh.
        m_health.reset();
        m_trafficUnreadable = false;
    }
    m_state.set(std::move(next));
}

void VpnController::followBlock(VpnRepository &repository, storage::PreferencesStore &preferences)
{
    // The current values are read before the signals are connected, with no wait in between, so
    // the first published record already carries the block and the sign-in window.
    m_blockHeld = repository.isBlocking();
    m_signInOpenUntil = repository.signInOpenUntil();
    QObject::connect(&repository, &VpnRepository::blockingChanged, this, &VpnController::onBlockingChanged);
    QObject::connect(&repository, &VpnRepository::signInWindowChanged, this, &VpnController::onSignInWindowChanged);
    QObject::connect(&preferences, &storage::PreferencesStore::valueChanged, this, [this](const QString &changed) {
        if (changed == QLatin1String(keys::kKillSwitch)) {
            core::startDetached(applyKillSwitchSetting(), QStringLiteral("Applying the kill switch failed"));
        }
    });
}

void VpnController::onBlockingChanged(bool blocking)
{
    // The flag is stored even while there is no record, for instance during startupCleanup(); the
    // first publish then picks it up. With a record, publishing it unchanged is enough, since
    // publish() works out isBlocking anew.
    m_blockHeld = blocking;
    if (state()) {
        publish(*state());
    }
}

QCoro::Task<> VpnController::applyKillSwitchSetting()
{
    const QPointer<VpnController> self(this);
    const QPointer<VpnRepository> repository = liveRepository();
    if (!repository || !state() || (!isActive(state()->status) && !m_blockHeld)) {
        co_return; // nothing runs: the next start reads the setting
    }
    try {
        // The setting is read after this wait, so when it is changed twice in quick succession
        // each run applies the value it finds at that point.
        const storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
        const bool on = preferences->getBool(key(keys::kKillSwitch)).value_or(false);
        if (!isLive(self) || !repository) {
            co_return;
        }
        logSink(QStringLiteral("Applying the kill switch: ") + (on ? QStringLiteral("on") : QStringLiteral("off")));
        co_await repository->applyKillSwitch(on);
    } catch (...) {
        logSink(QStringLiteral("Applying the kill switch failed: ")
                + core::loggableErrorText(std::current_exception()));
        if (isLive(self) && state()) {
            // Only the message changes on a failure; the status stays, because the tunnel itself
            // was not reported as changed.
            VpnState next = *state();
            next.errorMessage = errorText(std::current_exception());
            publish(next);
        }
    }
}

QCoro::Task<> VpnController::build()
{
    const QPointer<VpnController> self(this);
    try {
        const QPointer<VpnRepository> repository = liveRepository();
        if (!repository) {
            co_return;
        }
        const VpnProtocol protocol = repository->getSavedProtocol();
        const VpnStatus status = co_await repository->getStatus();
        storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
        // One test covers both waits above, as nothing but local variables is touched between
        // them.
        if (!isLive(self) || !repository) {
            co_return;
        }
        // Comes before either publish below, which need m_blockHeld and m_signInOpenUntil to be
        // filled.
        followBlock(*repository, *preferences);
        VpnState first;
        first.status = status;
        first.isAutoConnectEnabled = preferences->getBool(key(keys::kAutoConnect)).value_or(false);
        first.disconnectOnSleep = preferences->getBool(key(keys::kDisconnectOnSleep)).value_or(false);
        first.currentIp = QString::fromLatin1(kUnknownIp);
        first.protocol = protocol;

        if (status == VpnStatus::connecting) {
            // An earlier run left the tunnel half-open.
            QCoro::Task<VpnState> cleaning = startupCleanup(first);
            VpnState cleaned = co_await std::move(cleaning);
            if (isLive(self)) {
                publish(cleaned);
                // Completed after the publish, so whoever wakes from firstState() finds state()
                // filled.
                m_built.complete(cleaned);
            }
            co_return;
        }
        // Only a tunnel that is already up takes over the stored server and start time; for other
        // statuses the start stays empty and the elapsed time is zero.
        if (status == VpnStatus::connected) {
            first.currentServer = preferences->getString(key(keys::kCurrentServer));
            first.connectionStartTime = storedStart(*preferences);
        }
        first.connectedTime = elapsedSince(first.connectionStartTime);
        // With this object as context the call is dropped if the controller is destroyed first; if
        // it was only discarded, refreshPublicIp() finds no repository and returns.
        QTimer::singleShot(m_settings.timings.firstIpRefreshDelay, this, [this] {
            core::startDetached(refreshPublicIp(), QStringLiteral("Refreshing the public IP failed"));
        });
        publish(first);
        m_built.complete(first);
    } catch (...) {
        logSink(QStringLiteral("Building the first VPN state failed: ")
                + core::loggableErrorText(std::current_exception()));
        // m_built is a member, so it may be touched only while the object exists. A discarded
        // controller still passes the failure on to its waiters.
        if (self) {
            m_built.fail(std::current_exception());
        }
    }
}

// Works on its own copy of the record and publishes nothing; build() tests isLive() before using
// the result. A failing stop is logged and the clean-up goes on.
QCoro::Task<VpnState> VpnController::startupCleanup(VpnState first)
{
    const QPointer<VpnRepository> repository = liveRepository();
    try {
        if (repository) {
            // Not the user's end of protection: a block the earlier run held stays.
            co_await repository->disconnectTunnel(BlockAfterStop::keep);
        }
    } catch (...) {
        logSink(QStringLiteral("Error clearing stale connection on startup: ")
                + core::loggableErrorText(std::current_exception()));
    }
    // storedStart() prefers this key, so a left-over value would be taken for the start of a later
    // connection.
    QCoro::Task<> forgetting = removeMarker(keys::kDuration);
    co_await std::move(forgetting);
    first.status = VpnStatus::disconnected;
    first.currentIp = QString::fromLatin1(kUnknownIp);
    first.errorMessage.reset();
    first.currentServer.reset();
    first.connectionStartTime.reset();
    first.connectedTime = std::chrono::milliseconds(0);
    first.isGettingConfig = false;
    co_return VpnState(first);
}

// An absent status or message means leave as it is, so passing none does not clear an earlier
// error message. Does nothing before the first state.
void VpnController::setGettingConfig(bool value, std::optional<VpnStatus> status, std::optional<QString> errorMessage)
{
    if (!state()) {
        return;
    }
    VpnState next = *state();
    next.isGettingConfig = value;
    if (status) {
        next.status = *status;
    }
    if (errorMessage) {
        next.errorMessage = std::move(errorMessage);
    }
    publish(next);
}

QCoro::Task<> VpnController::startStatusPolling()
{
    const QPointer<VpnController> self(this);
    // Dropped before the first wait, so the old timer does not tick while this call makes its own
    // reading.
    discardTimer(m_statusPoll);
    const QPointer<VpnRepository> repository = liveRepository();
    if (!repository) {
        co_return;
    }
    if (state()) {
        const VpnStatus observed = co_await repository->getStatus();
        if (!isLive(self)) {
            co_return;
        }
        co_await applyTunnelStatus(observed);
        if (!isLive(self)) {
            co_return;
        }
    }
    // Created only after the immediate reading is applied. If two calls overlap, the assignment
    // deletes the timer the other one made, so a single poll timer remains.
    m_statusPoll = std::make_unique<QTimer>();
    m_statusPoll->setInterval(m_settings.timings.statusPollInterval);
    QObject::connect(m_statusPoll.get(), &QTimer::timeout, this,
                     [this] { core::startDetached(pollTick(), QStringLiteral("Status poll failed")); });
    m_statusPoll->start();
}

QCoro::Task<> VpnController::pollTick()
{
    // A tick that arrives while an earlier one still waits is skipped, not queued: with a
    // one-second interval and a reading that takes three seconds, the ticks in between return
    // here.
    if (!state() || m_pollInProgress) {
        co_return;
    }
    const QPointer<VpnController> self(this);
    const QPointer<VpnRepository> repository = liveRepository();
    if (!repository) {
        co_return;
    }
    // Set after the early returns above, so none of them can leave it set and block later polls.
    m_pollInProgress = true;
    try {
        const VpnStatus observed = co_await repository->getStatus();
        if (isLive(self)) {
            co_await applyTunnelStatus(observed);
        }
        // Tested again because applying the status may itself have waited. The counters come
        // second so that they are read against the updated status.
        if (isLive(self)) {
            co_await sampleTraffic();
        }
    } catch (...) {
        logSink(QStringLiteral("Status poll failed: ") + core::loggableErrorText(std::current_exception()));
    }
    // Tests only that the object exists, not isLive(), as the flag is to be cleared on a discarded
    // controller too.
    if (self) {
        m_pollInProgress = false;
    }
}

QCoro::Task<> VpnController::syncStatusOnce()
{
    const QPointer<VpnController> self(this);
    const QPointer<VpnRepository> repository = liveRepository();
    co_await engine::sleep(m_settings.timings.syncOnceDelay);
    if (!isLive(self) || !repository || !state()) {
        co_return;
    }
    const VpnStatus observed = co_await repository->getStatus();
    // Only good news is applied here; a reading of disconnected or error this early is left to the
    // regular polls.
    if (isLive(self) && observed == VpnStatus::connected) {
        co_await applyTunnelStatus(VpnStatus::connected);
    }
}

// The order of the tests matters: a running connect or switch comes first, then a connect that
// timed out, then a tunnel lost while connected. Only what passes these three is written into the
// record.
QCoro::Task<> VpnController::applyTunnelStatus(VpnStatus observed)
{
    if (!m_inGraph || !state()) {
        co_return;
    }
    if (isConnectingHeld()) {
        // A running connect or switch decides what the record says and ends in a state of its
        // own; what the tunnel does between its attempts is not news to the user.
        co_return;
    }
    const QPointer<VpnController> self(this);
    // A status that is not active passes on and updates the record as usual; an active one other
    // than connected is ignored without a stop.
    if (m_timedOut && isActive(observed)) {
        // The connect already gave up; a tunnel that came up anyway is taken down again.
        if (observed == VpnStatus::connected) {
            if (const QPointer<VpnRepository> repository = liveRepository()) {
                core::startDetached(repository->disconnectTunnel(BlockAfterStop::keep),
                                    QStringLiteral("Stopping a tunnel that came up after the time-out failed"));
            }
        }
        co_return;
    }
    if (state()->status == VpnStatus::connected
        && (observed == VpnStatus::disconnected || observed == VpnStatus::error)) {
        // Down, or out of reach, without anyone here having stopped it: the tunnel went with a
        // helper that restarted (or crashed). The user did not end the protection, so it is
        // brought back instead of shown as ended.
        const QPointer<VpnRepository> repository = liveRepository();
        // When a stop was requested the loss is expected, so control falls through and the record
        // shows the observed status.
        if (repository && !repository->isStopRequested()) {
            logSink(QStringLiteral("The tunnel was lost (stage ") + toText(observed) + QStringLiteral(")"));
            core::startDetached(reconnect(ReconnectReason::helperRestarted),
                                QStringLiteral("Reconnecting after the tunnel was lost failed"));
            co_return;
        }
    }
    // Either status settles the attempt. While connecting, and on an error, the time-out keeps
    // running.
    if (observed == VpnStatus::connected || observed == VpnStatus::disconnected) {
        stopConnectTimeout();
    }
    if (observed != VpnStatus::connected) {
        stopTicker();
        VpnState next = *state();
        next.status = observed;
        next.bytesIn = next.bytesOut = QStringLiteral("0");
        next.connectedTime = std::chrono::milliseconds(0);
        // While still connecting, a known start time is kept; otherwise it is cleared so the next
        // connection does not count from it.
        if (observed != VpnStatus::connecting) {
            next.connectionStartTime.reset();
        }
        publish(next);
        if (observed == VpnStatus::disconnected && !isUsableIp(next.currentIp)) {
            core::startDetached(refreshPublicIp(), QStringLiteral("Refreshing the public IP failed"));
        }
        co_return;
    }

    // Taken before the waits below, since state() can change during them; it decides whether this
    // reading counts as a new connection.
    const bool wasConnected = state()->status == VpnStatus::connected;
    storage::PreferencesStore *preferences = nullptr;
    // A failure leaves the pointer null and the connection is still shown, just without the stored
    // start and server.
    try {
        preferences = co_await storage::PreferencesStore::open();
    } catch (...) {
        logSink(QStringLiteral("Reading the stored connection failed: ")
                + core::loggableErrorText(std::current_exception()));
    }
    if (!isLive(self) || !state()) {
        co_return;
    }
    // The record's start wins, then the stored one, then now. After a restart with no start in the
    // record and 10:00 stored, a reading at 10:05 shows five minutes instead of zero.
    const QDateTime start = state()->connectionStartTime.value_or(
        (preferences ? storedStart(*preferences) : std::nullopt).value_or(QDateTime::currentDateTime()));
    // Written back so that build() in a later run can recover the start of a tunnel that is still
    // up.
    QCoro::Task<> storing = storeMarker(keys::kDuration, timestampText(start));
    co_await std::move(storing);
    if (!isLive(self) || !state()) {
        co_return;
    }
    // Started only when missing, because startTicker() begins a new interval; doing that on each
    // poll could keep the ticker from ever firing.
    if (!m_ticker) {
        startTicker();
    }
    // Copied after the last wait, so changes published in the meantime, such as a new address, are
    // not overwritten with older values.
    VpnState next = *state();
    if ((!next.currentServer || next.currentServer->isEmpty()) && preferences) {
        next.currentServer = preferences->getString(key(keys::kCurrentServer));
    }
    next.status = VpnStatus::connected;
    if (!wasConnected) {
        // The counters are read on the polls from now on.
        next.bytesIn = next.bytesOut = QStringLiteral("0");
    }
    next.connectedTime = elapsedSince(start);
    next.connectionStartTime = start;
    publish(next);

    if (!wasConnected) {
        restartPostConnectCheck();
    }
    // Not awaited: the status poll that called this must not stall for the lookup's own
    // limit, least of all when a dead tunnel is why the address is unknown and the poll's
    // reading of the counters is what would notice it.
    if (!wasConnected || next.currentIp == QLatin1String("0.0.0.0") || next.currentIp == QLatin1String(kUnknownIp)) {
        core::startDetached(refreshPublicIp(true), QStringLiteral("Refreshing the public IP failed"));
    }
}

QCoro::Task<> VpnController::refreshPublicIp(bool requireConnected)
{
    if (!state() || m_ipRefreshInProgress) {
        co_return;
    }
    // The status before the wait chooses the delay; it is read again after the delay, because the
    // tunnel may have gone down by then.
    const bool connected = state()->status == VpnStatus::connected;
    if (requireConnected && !connected) {
        co_return;
    }
    const QPointer<VpnController> self(this);
    const QPointer<VpnRepository> repository = liveRepository();
    if (!repository) {
        co_return;
    }
    m_ipRefreshInProgress = true;
    try {
        co_await engine::sleep(connected ? m_settings.timings.ipRefreshDelayConnected
                                         : m_settings.timings.ipRefreshDelayOtherwise);
        if (!isLive(self)) {
            co_return;
        }
        if (state() && repository && (!requireConnected || state()->status == VpnStatus::connected)) {
            const QString address = co_await repository->fetchPublicIp();
            // An unusable answer is dropped and the earlier address stays in the record.
            if (isLive(self) && state() && isUsableIp(address)) {
                // Copied only after the fetch, so a status change made while it ran is kept.
                VpnState next = *state();
                next.currentIp = address;
                publish(next);
            }
        }
    } catch (...) {
        logSink(QStringLiteral("Failed to refresh IP: ") + core::loggableErrorText(std::current_exception()));
    }
    if (self) {
        m_ipRefreshInProgress = false;
    }
}

void VpnController::startTicker()
{
    // Discards any running ticker first, so calling this twice leaves one timer and a fresh
    // interval.
    stopTicker();
    m_ticker = std::make_unique<QTimer>();
    m_ticker->setInterval(m_settings.timings.tickerInterval);
    QObject::connect(m_ticker.get(), &QTimer::timeout, this, &VpnController::tick);
    m_ticker->start();
}

void VpnController::tick()
{
    if (!state() || state()->status != VpnStatus::connected) {
        return;
    }
    VpnState next = *state();
    // Worked out from the start time instead of adding one interval, so late or missed ticks cause
    // no drift: if the ticks for seconds 3 and 4 are lost, the next one still shows 5.
    next.connectedTime = elapsedSince(next.connectionStartTime);
    publish(next);
}

void VpnController::stopTicker() { discardTimer(m_ticker); }

// Does nothing when no time-out runs, so it may be called on every settled reading.
void VpnController::stopConnectTimeout() { discardTimer(m_connectTimeout); }

void VpnController::startConnectTimeout(std::chrono::milliseconds limit)
{
    // Replaces an earlier time-out, so the full new limit counts from this call.
    stopConnectTimeout();
    m_connectTimeout = std::make_unique<QTimer>();
    m_connectTimeout->setSingleShot(true);
    m_connectTimeout->setInterval(limit);
    QObject::connect(m_connectTimeout.get(), &QTimer::timeout, this, &VpnController::onConnectTimeout);
    m_connectTimeout->start();
}

void VpnController::restartPostConnectCheck()
{
    if (m_inGraph) {
        // Starting a running timer begins its delay again, so several location changes close
        // together lead to one check, after the last of them.
        m_postConnectCheck.start();
    }
}

VpnController &vpnProvider(core::StateGraph &graph) { return graph.read<VpnController>(); }

} // namespace vpn
