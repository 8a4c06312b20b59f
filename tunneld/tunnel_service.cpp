/*
 * Runs the tunnel controller on a thread of its own and answers callers on the service's thread.
 * Each request becomes a job queued on m_anchor, which lives on the worker thread; its outcome
 * comes back as a queued call that settles the owner and then calls any completion. m_controller
 * is used only on the worker thread, while the stage, owner, holder and start count belong to the
 * service's thread. The start count ties an outcome to the start it was issued under, so a late
 * one cannot release a newer owner.
 */
#include "tunneld/tunnel_service.h"

#include "tunneld/command_runner.h"
#include "tunneld/kill_switch.h"
#include "tunneld/tunnel_error.h"

#include "plugins/wireguard/tunnel_backend.h"

namespace tunneld {

namespace stage = plugins::wireguard::stage;

namespace {

// Deleted on the thread it belongs to, whichever thread lets go of it last.
std::shared_ptr<QObject> makeToken()
{
    return {new QObject, [](QObject *token) { token->deleteLater(); }};
}

} // namespace

TunnelService::TunnelService(TunnelSettings settings, QObject *parent)
    : QObject(parent), m_stage(QString::fromLatin1(stage::kDisconnected)), m_owner(settings.stateDirectory)
{
    m_thread.setObjectName(QStringLiteral("tunnel"));
    m_thread.start();
    m_anchor = new QObject;
    m_anchor->moveToThread(&m_thread);
    // Blocks until the controller exists, so no later job can find m_controller unset. It is
    // created on the worker thread so that it belongs there.
    QMetaObject::invokeMethod(
        m_anchor,
        [this, settings = std::move(settings)]() mutable {
            m_controller = new TunnelController(std::move(settings));
            connect(m_controller, &TunnelController::stageChanged, this, &TunnelService::updateStage,
                    Qt::QueuedConnection);
            connect(m_controller, &TunnelController::blockingChanged, this, &TunnelService::updateBlocking,
                    Qt::QueuedConnection);
            connect(
                m_controller, &TunnelController::trafficChanged, this,
                [this](const std::optional<TunnelTraffic> &traffic) { m_traffic = traffic; }, Qt::QueuedConnection);
            connect(
                m_controller, &TunnelController::signInWindowChanged, this,
                [this](qint64 openUntil) {
                    m_signInOpenUntil = openUntil;
                    emit signInWindowChanged(openUntil);
                },
                Qt::QueuedConnection);
        },
        Qt::BlockingQueuedConnection);
}

TunnelService::~TunnelService()
{
    // Jobs already queued run first, then the controller goes on its own thread while that still
    // has an event loop. The anchor is deleted only after the thread has ended.
    QMetaObject::invokeMethod(
        m_anchor,
        [this] {
            delete m_controller;
            m_controller = nullptr;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_anchor;
}

void TunnelService::recoverLeftovers()
{
    Outcome outcome;
    bool blocking = false;
    QMetaObject::invokeMethod(
        m_anchor,
        [this, &outcome, &blocking] {
            outcome = runGuarded([this] { m_controller->recoverLeftovers(); });
            blocking = m_controller->isBlocking();
        },
        Qt::BlockingQueuedConnection);
    // Known before the socket opens, so the first greeting already says so.
    m_blocking = blocking;
    // An owner read from the state directory stays only if a tunnel or block is still there.
    settleOwner(m_starts, outcome.tunnelInPlace);
}

void TunnelService::start(StartRequest request, QObject *connection, uid_t caller, TunnelCompletion done)
{
    // Passes the count before it rises, so the number covers earlier starts and not this one: at
    // 3, it passes 3 and this start runs as 4.
    interruptCommandsUpTo(m_starts);
    const quint64 number = ++m_starts;
    // Set at once, not when the job runs, so the new owner already counts while the start waits in
    // the queue.
    m_owner.set(caller);
    m_holder = connection;
    // The job shares the token, so the pointer given to the controller stays valid for the whole
    // start.
    m_holderToken = makeToken();
    enqueue(
        [this, request = std::move(request), token = m_holderToken, number] {
            return runGuarded([&] {
                const InterruptibleCommands interruptible(number);
                m_controller->start(request, token.get());
            });
        },
        [this, number, done = std::move(done)](const Outcome &outcome) {
            settleOwner(number, outcome.tunnelInPlace);
            done(outcome.error);
        });
}

void TunnelService::stop(StopMode mode, TunnelCompletion done)
{
    interruptCommandsUpTo(m_starts);
    enqueue([this, mode] { return runGuarded([this, mode] { m_controller->stop(mode); }); },
            [this, claim = m_starts, done = std::move(done)](const Outcome &outcome) {
                settleOwner(claim, outcome.tunnelInPlace);
                done(outcome.error);
            });
}

void TunnelService::setKillSwitch(bool on, TunnelCompletion done)
{
    run([this, on] { m_controller->setKillSwitch(on); }, std::move(done));
}

void TunnelService::probe(TunnelCompletion done)
{
    run([this] { m_controller->probe(); }, std::move(done));
}

void TunnelService::openForSignIn(int seconds, TunnelCompletion done)
{
    run([this, seconds] { m_controller->openForSignIn(seconds); }, std::move(done));
}

void TunnelService::run(std::function<void()> step, TunnelCompletion done)
{
    enqueue([this, step = std::move(step)] { return runGuarded(step); },
            [this, claim = m_starts, done = std::move(done)](const Outcome &outcome) {
                settleOwner(claim, outcome.tunnelInPlace);
                done(outcome.error);
            });
}

void TunnelService::connectionClosed(const QObject *connection)
{
    if (!isHeldBy(connection)) {
        return;
    }
    enqueue([this, token = m_holderToken] { return runGuarded([&] { m_controller->ownerLeft(token.get()); }); },
            [this, claim = m_starts](const Outcome &outcome) { settleOwner(claim, outcome.tunnelInPlace); });
}

void TunnelService::enqueue(std::function<Outcome()> job, std::function<void(const Outcome &)> finish)
{
    QMetaObject::invokeMethod(
        m_anchor,
        [this, job = std::move(job), finish = std::move(finish)] {
            const Outcome outcome = job();
            QMetaObject::invokeMethod(
                this, [finish, outcome] { finish(outcome); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void TunnelService::settleOwner(quint64 claim, bool tunnelInPlace)
{
    // A stop issued at count 3 that finishes after start 4 was made carries claim 3, and leaves
    // start 4's owner alone.
    if (tunnelInPlace || claim != m_starts) {
        return;
    }
    m_owner.clear();
    m_holder.clear();
    m_holderToken.reset();
}

void TunnelService::updateStage(const QString &current)
{
    m_stage = current;
    emit stageChanged(current);
    // A tunnel that ended by itself may leave nothing in place: then it is nobody's any more.
    if (m_owner.uid() && current == QLatin1String(stage::kDisconnected)) {
        // The empty step does nothing itself; runGuarded then checks on the worker thread what is
        // still in place.
        enqueue([this] { return runGuarded([] {}); },
                [this, claim = m_starts](const Outcome &outcome) { settleOwner(claim, outcome.tunnelInPlace); });
    }
}

void TunnelService::updateBlocking(bool blocking)
{
    // recoverLeftovers sets m_blocking directly, so a queued signal with the same value stops
    // here.
    if (m_blocking == blocking) {
        return;
    }
    m_blocking = blocking;
    emit blockingChanged(blocking);
}

TunnelService::Outcome TunnelService::runGuarded(const std::function<void()> &step) const
{
    Outcome outcome;
    try {
        step();
    } catch (const TunnelError &error) {
        outcome.error = error.message();
    }
    // Checked after an error as well, because a failed step does not mean that nothing is in
    // place.
    outcome.tunnelInPlace = tunnelInPlace();
    return outcome;
}

bool TunnelService::tunnelInPlace() const
{
    // With the controller disconnected, an engaged kill switch alone still keeps the owner.
    return m_controller->stage() != QLatin1String(stage::kDisconnected) || KillSwitch::isEngaged();
}

} // namespace tunneld
