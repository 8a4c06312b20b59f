/*
 * Controls a tunnel run by a separate helper, over a local socket that carries one JSON object per
 * line. An operation first makes sure of a connection the helper has greeted, then sends a
 * numbered request and suspends until the line with that number arrives or a time limit passes.
 * Incoming lines also bring the stage, the block and the sign-in window, which are cached and
 * signalled on change. Operations other than start share a path that retries once after a lost
 * connection and turns an absent helper into an empty answer. When a greeted helper disappears, a
 * timer looks for it again.
 */
#include "plugins/wireguard/system_tunnel.h"

#include "tunneld/json_key.h"
#include "tunneld/tunnel_protocol.h"

#include "engine/channel_error.h"

#include <QCoroLocalSocket>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace plugins::wireguard {

namespace p = tunneld::protocol;

using tunneld::jsonKey;

namespace {

// This text and the next also serve as markers: callers compare an error's message with them to
// tell an absent helper or a lost connection from other failures, so throwing and comparing must
// use the same function.
QString notRunning() { return QString::fromLatin1(kHelperNotRunningMessage); }

QString connectionLostText() { return QStringLiteral("The tunnel helper closed the connection before it answered."); }

// The messages built here carry no id; request() adds it when sending.
QJsonObject startMessage(const TunnelStartRequest &request)
{
    return {{jsonKey(p::kOp), jsonKey(p::kOpStart)},
            {jsonKey(p::kWgQuickConfig), request.wgQuickConfig},
            {jsonKey(p::kServerAddress), request.serverAddress},
            {jsonKey(p::kKillSwitch), request.killSwitch},
            {jsonKey(p::kAllowedAddresses), QJsonArray::fromStringList(request.allowedAddresses)}};
}

QJsonObject stopMessage(const TunnelStopRequest &request)
{
    return {{jsonKey(p::kOp), jsonKey(p::kOpStop)}, {jsonKey(p::kKeepBlock), request.keepBlock}};
}

QJsonObject killSwitchMessage(bool on)
{
    return {{jsonKey(p::kOp), jsonKey(p::kOpSetKillSwitch)}, {jsonKey(p::kKillSwitch), on}};
}

QJsonObject operationMessage(const char *operation) { return {{jsonKey(p::kOp), jsonKey(operation)}}; }

QJsonObject signInMessage(int seconds)
{
    return {{jsonKey(p::kOp), jsonKey(p::kOpOpenForSignIn)}, {jsonKey(p::kSeconds), seconds}};
}

} // namespace

SystemTunnel::SystemTunnel(QString socketPath, SystemTunnelTimings timings, QObject *parent)
    : TunnelBackend(parent),
      m_socketPath(std::move(socketPath)),
      m_timings(timings),
      m_stage(QString::fromLatin1(stage::kDisconnected))
{
    connect(&m_socket, &QLocalSocket::readyRead, this, &SystemTunnel::readLines);
    connect(&m_socket, &QLocalSocket::disconnected, this, &SystemTunnel::connectionLost);
    // One shot for each attempt: findHelperAgain() arms it again after a failure, so a slow
    // attempt is not overtaken by the next.
    m_reconnect.setSingleShot(true);
    m_reconnect.setInterval(m_timings.reconnectInterval);
    connect(&m_reconnect, &QTimer::timeout, this, [this] { (void)engine::share(findHelperAgain()); });
}

SystemTunnel::~SystemTunnel()
{
    // Closing the socket announces "disconnected", whose handler reads members that are
    // already gone by the time the socket member itself is destroyed.
    disconnect(&m_socket, nullptr, this, nullptr);
}

QCoro::Task<> SystemTunnel::initialize(TunnelInitialization)
{
    try {
        co_await ensureConnected();
    } catch (const engine::ChannelError &) {
        // "start" says what is wrong when the user actually asks for a tunnel.
    }
}

QCoro::Task<> SystemTunnel::start(TunnelStartRequest request)
{
    // The object may be destroyed during any wait, so members are reached through this guard
    // afterwards.
    const QPointer<SystemTunnel> self(this);
    co_await ensureConnected();
    if (!self) {
        co_return;
    }
    // Not sent through deliver(): if the connection is lost after sending, the caller gets the
    // error and the start is not repeated.
    QCoro::Task<QJsonObject> reply = self->request(startMessage(request));
    co_await std::move(reply);
}

QCoro::Task<> SystemTunnel::stop(TunnelStopRequest request)
{
    const QPointer<SystemTunnel> self(this);
    QCoro::Task<std::optional<QJsonObject>> delivering = deliver(stopMessage(request));
    const std::optional<QJsonObject> answer = co_await std::move(delivering);
    // With no helper, a stop that keeps the block succeeds quietly. One that should lift it
    // succeeds only if the last report said nothing is blocked; a true or still unknown m_blocking
    // compares unequal to false and throws.
    const bool delivered = answer.has_value();
    // No helper, so no tunnel to stop; but a block it left stays until a helper lifts it.
    if (!delivered && !request.keepBlock && (!self || self->m_blocking != false)) {
        throw engine::ChannelError(QString::fromLatin1(kBlockMayRemainMessage));
    }
}

QCoro::Task<> SystemTunnel::setKillSwitch(bool on)
{
    QCoro::Task<std::optional<QJsonObject>> delivering = deliver(killSwitchMessage(on));
    // An empty answer is an error here whichever way the switch goes, unlike in stop().
    if (!co_await std::move(delivering)) {
        throw engine::ChannelError(notRunning());
    }
}

QCoro::Task<std::optional<TunnelTraffic>> SystemTunnel::traffic()
{
    QCoro::Task<std::optional<QJsonObject>> delivering = deliver(operationMessage(p::kOpStage));
    const std::optional<QJsonObject> answer = co_await std::move(delivering);
    // No helper, another stage and an answer without a numeric received count all give the same
    // empty result.
    if (!answer || answer->value(jsonKey(p::kStage)).toString() != QLatin1String(stage::kConnected)
        || !answer->value(jsonKey(p::kRxBytes)).isDouble()) {
        co_return std::nullopt;
    }
    co_return TunnelTraffic{
        .rxBytes = answer->value(jsonKey(p::kRxBytes)).toInteger(),
        .txBytes = answer->value(jsonKey(p::kTxBytes)).toInteger(),
        .latestHandshake = answer->value(jsonKey(p::kLatestHandshake)).toInteger(),
    };
}

QCoro::Task<> SystemTunnel::probe()
{
    QCoro::Task<std::optional<QJsonObject>> delivering = deliver(operationMessage(p::kOpProbe));
    if (!co_await std::move(delivering)) {
        throw engine::ChannelError(QString::fromLatin1(kNoHelperToProbeMessage));
    }
}

QCoro::Task<> SystemTunnel::openForSignIn(int seconds)
{
    QCoro::Task<std::optional<QJsonObject>> delivering = deliver(signInMessage(seconds));
    if (!co_await std::move(delivering)) {
        throw engine::ChannelError(QString::fromLatin1(kNoHelperToLiftMessage));
    }
}

// An open socket is not enough: until the helper's greeting arrives, requests must not be sent.
bool SystemTunnel::isConnected() const { return m_accepted && m_socket.state() == QLocalSocket::ConnectedState; }

QCoro::Task<> SystemTunnel::findHelperAgain()
{
    const QPointer<SystemTunnel> self(this);
    try {
        co_await ensureConnected();
    } catch (const engine::ChannelError &error) {
        // Still away, or gone again while greeting; a helper that refuses us is not asked again
        // until the next call.
        const bool away = error.message() == notRunning() || error.message() == connectionLostText();
        // The connection is checked once more, so one made in the meantime does not start another
        // search.
        if (self && away && !self->isConnected()) {
            self->m_reconnect.start();
        }
    } catch (const engine::TimeoutError &) {
        // A helper that is there but does not greet is asked again on the next call.
    }
}

// Gives the helper's answer, or nothing when no helper is there or this object is gone; other
// failures, the helper's own error answers among them, are thrown. If the first attempt loses its
// connection, a second runs on a new one, and a loss there is thrown.
QCoro::Task<std::optional<QJsonObject>> SystemTunnel::deliver(QJsonObject message)
{
    const QPointer<SystemTunnel> self(this);
    for (int attempt = 1;; ++attempt) {
        try {
            co_await ensureConnected();
        } catch (const engine::ChannelError &error) {
            if (error.message() == notRunning()) {
                co_return std::nullopt;
            }
            throw;
        }
        if (!self) {
            co_return std::nullopt;
        }
        try {
            // The message is passed as a copy, so a second attempt sends the same content under a
            // new id.
            QCoro::Task<QJsonObject> reply = self->request(message);
            co_return co_await std::move(reply);
        } catch (const engine::ChannelError &error) {
            // A connection the helper closed before we noticed (it was restarted): once more on
            // a fresh one.
            if (attempt > 1 || error.message() != connectionLostText()) {
                throw;
            }
        }
        // The next round calls a member again, so the loop must end here once the object is gone.
        if (!self) {
            co_return std::nullopt;
        }
    }
}

QCoro::Task<> SystemTunnel::ensureConnected()
{
    if (isConnected()) {
        co_return;
    }
    // Callers arriving while a connection is being made wait for that one.
    if (!m_connecting || m_connecting->isDone()) {
        m_connecting = engine::share(connectOnce());
    }
    // A copy that shares the outcome, so this wait stays valid even if a later caller replaces
    // m_connecting or the object is destroyed.
    const engine::SharedCompletion<> connecting = *m_connecting;
    co_await connecting.wait();
}

QCoro::Task<> SystemTunnel::connectOnce()
{
    const QPointer<SystemTunnel> self(this);
    // Aborting an open socket signals "disconnected", and that handler reads the buffer and fails
    // the current greeting. The buffer, the flag and the greeting are therefore renewed only
    // afterwards, or the new attempt would inherit the old one's data and error.
    m_socket.abort();
    m_buffer.clear();
    m_accepted = false;
    m_greeting.emplace();
    const engine::SharedCompletion<> greeting = *m_greeting;
    m_socket.connectToServer(m_socketPath);
    // A missing or refusing socket fails at once; only a busy helper makes us wait.
    bool connected = m_socket.state() == QLocalSocket::ConnectedState;
    if (m_socket.state() == QLocalSocket::ConnectingState) {
        QCoro::Task<bool> connecting = qCoro(m_socket).waitForConnected(m_timings.connectLimit);
        connected = co_await std::move(connecting);
    }
    if (!self) {
        throw engine::ChannelError(QStringLiteral("The WireGuard tunnel plug-in has shut down."));
    }
    if (!connected) {
        // Read before the abort, so that closing the socket cannot change it.
        const QLocalSocket::LocalSocketError error = self->m_socket.error();
        self->m_socket.abort();
        if (error == QLocalSocket::SocketAccessError) {
            throw engine::ChannelError(QStringLiteral("The tunnel helper's socket refused this user: permission "
                                                      "denied (%1).")
                                           .arg(self->m_socketPath));
        }
        throw engine::ChannelError(notRunning());
    }
    // The helper greets an accepted caller with the stage and a refused one with the reason.
    QCoro::Task<> greeted = engine::withTimeout(greeting.wait(), self->m_timings.connectLimit,
                                                QStringLiteral("The tunnel helper did not answer."));
    // Ends when handleLine() sees the greeting or a refusal, when connectionLost() reports a
    // hang-up, or at the limit. Connecting and greeting each get the full limit, so with 2 seconds
    // the longest wait is about 4.
    co_await std::move(greeted);
}

QCoro::Task<QJsonObject> SystemTunnel::request(QJsonObject message)
{
    const QPointer<SystemTunnel> self(this);
    // The counter is not reset on a new connection, so a late answer to a request that was given
    // up matches no entry and completes nothing.
    const qint64 id = ++m_nextId;
    message.insert(jsonKey(p::kId), id);
    const engine::SharedCompletion<QJsonObject> reply;
    // Registered before anything is written, so the answer or a lost connection always finds the
    // entry. The map and the local variable share one outcome.
    m_pending.emplace(id, reply);
    // Compact JSON contains no raw line breaks, since those inside strings are escaped, so even a
    // configuration of many lines travels as one line.
    m_socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    m_socket.flush();
    QJsonObject answer;
    try {
        QCoro::Task<QJsonObject> answered = engine::withTimeout(
            reply.wait(), m_timings.requestLimit, QStringLiteral("The tunnel helper did not answer in time."));
        answer = co_await std::move(answered);
    } catch (...) {
        // Time-outs and lost connections land here as well, so the map keeps no request that
        // nobody waits for.
        if (self) {
            self->m_pending.erase(id);
        }
        throw;
    }
    if (self) {
        self->m_pending.erase(id);
    }
    // An answer without the ok field counts as a failure too.
    if (!answer.value(jsonKey(p::kOk)).toBool()) {
        throw engine::ChannelError(answer.value(jsonKey(p::kError)).toString());
    }
    co_return answer;
}

// A read may end in the middle of a line or bring several. If two full lines and the start of a
// third arrive, two are handled and the rest stays in the buffer for the next read. A line that is
// not a JSON object is skipped.
void SystemTunnel::readLines()
{
    m_buffer += m_socket.readAll();
    qsizetype end = 0;
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QJsonDocument document = QJsonDocument::fromJson(m_buffer.left(end));
        // Removed before it is handled, because handling may resume a caller or signal a listener
        // that leads back into this buffer; no line is then seen twice.
        m_buffer.remove(0, end + 1);
        if (document.isObject()) {
            handleLine(document.object());
        }
    }
    // Full lines are gone by now, so the limit applies to the unfinished one alone.
    if (m_buffer.size() > p::kMaxLineBytes) {
        // Not the helper we know; drop it rather than buffer without end.
        m_socket.abort();
    }
}

// Tells three kinds of line apart: one with an id answers a request, a stage event is the greeting
// or later news, and a failure without an id refuses the connection being made.
void SystemTunnel::handleLine(const QJsonObject &line)
{
    if (line.contains(jsonKey(p::kId))) {
        const auto pending = m_pending.find(line.value(jsonKey(p::kId)).toInteger());
        // Learned before the waiter resumes, so a caller continuing after its request already sees
        // the new state. This also happens for answers nobody waits for any more.
        learnBlocking(line);
        learnSignInWindow(line);
        if (pending != m_pending.end()) {
            // A copy: completing may resume the waiter, which erases the entry.
            engine::SharedCompletion<QJsonObject> reply = pending->second;
            reply.complete(line);
        }
        return;
    }
    if (line.value(jsonKey(p::kEvent)).toString() == QLatin1String(p::kEventStage)) {
        // Set before the greeting completes, so the callers it resumes find isConnected() true.
        m_accepted = true;
        m_reconnect.stop();
        learnBlocking(line);
        learnSignInWindow(line);
        if (m_greeting) {
            m_greeting->complete();
        }
        setStage(line.value(jsonKey(p::kStage)).toString());
        return;
    }
    // m_accepted stays false after a refusal, so the hang-up that follows does not start the
    // reconnect timer.
    if (line.contains(jsonKey(p::kOk)) && !line.value(jsonKey(p::kOk)).toBool() && m_greeting) {
        m_greeting->fail(std::make_exception_ptr(engine::ChannelError(line.value(jsonKey(p::kError)).toString())));
    }
}

void SystemTunnel::setStage(const QString &stage)
{
    if (stage != m_stage) {
        m_stage = stage;
        emit stageChanged(m_stage);
    }
}

void SystemTunnel::learnBlocking(const QJsonObject &line)
{
    const QJsonValue blocking = line.value(jsonKey(p::kBlocking));
    // A line without the field leaves the last known value. While nothing is known yet, the empty
    // value differs from both true and false, so the first report is signalled even if it is
    // false.
    if (!blocking.isBool() || m_blocking == blocking.toBool()) {
        return;
    }
    m_blocking = blocking.toBool();
    emit blockingChanged(*m_blocking);
}

void SystemTunnel::learnSignInWindow(const QJsonObject &line)
{
    const QJsonValue openUntil = line.value(jsonKey(p::kSignInOpenUntil));
    // A line without a numeric time changes nothing, and repeating the same end time sends no
    // second signal.
    if (!openUntil.isDouble() || m_signInOpenUntil == openUntil.toInteger()) {
        return;
    }
    m_signInOpenUntil = openUntil.toInteger();
    emit signInWindowChanged(m_signInOpenUntil);
}

void SystemTunnel::connectionLost()
{
    readLines(); // a refusal arrives just before the helper hangs up
    // A helper that greeted us went away: it is looked for until it is back.
    if (m_accepted) {
        m_reconnect.start();
    }
    // Cleared before signals and failures go out, so a caller resumed by them builds a new
    // connection. m_blocking is deliberately left as last reported, because a block may outlast
    // the helper and stop() depends on knowing it.
    m_accepted = false;
    setStage(QString::fromLatin1(stage::kDisconnected));
    const auto error = std::make_exception_ptr(engine::ChannelError(connectionLostText()));
    if (m_greeting) {
        m_greeting->fail(error);
    }
    // Copies: failing one resumes its waiter, which erases it from the map.
    std::vector<engine::SharedCompletion<QJsonObject>> pending;
    for (const auto &entry : m_pending) {
        pending.push_back(entry.second);
    }
    for (auto &reply : pending) {
        reply.fail(error);
    }
}

} // namespace plugins::wireguard
