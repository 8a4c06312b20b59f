#include "plugins/wireguard/system_tunnel.h"

#include "tunneld/tunnel_protocol.h"

#include "engine/channel_error.h"

#include <QCoroLocalSocket>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace plugins::wireguard {

namespace p = tunneld::protocol;

namespace {

QString key(const char *name) { return QLatin1String(name); }

QString notRunning() { return QString::fromLatin1(kHelperNotRunningMessage); }

QString connectionLostText() { return QStringLiteral("The tunnel helper closed the connection before it answered."); }

QJsonObject startMessage(const TunnelStartRequest &request)
{
    return {{key(p::kOp), key(p::kOpStart)},
            {key(p::kWgQuickConfig), request.wgQuickConfig},
            {key(p::kServerAddress), request.serverAddress},
            {key(p::kKillSwitch), request.killSwitch},
            {key(p::kAllowedAddresses), QJsonArray::fromStringList(request.allowedAddresses)}};
}

QJsonObject stopMessage(const TunnelStopRequest &request)
{
    return {{key(p::kOp), key(p::kOpStop)}, {key(p::kKeepBlock), request.keepBlock}};
}

QJsonObject killSwitchMessage(bool on) { return {{key(p::kOp), key(p::kOpSetKillSwitch)}, {key(p::kKillSwitch), on}}; }

} // namespace

SystemTunnel::SystemTunnel(QString socketPath, SystemTunnelTimings timings, QObject *parent)
    : TunnelBackend(parent),
      m_socketPath(std::move(socketPath)),
      m_timings(timings),
      m_stage(QString::fromLatin1(stage::kDisconnected))
{
    connect(&m_socket, &QLocalSocket::readyRead, this, &SystemTunnel::readLines);
    connect(&m_socket, &QLocalSocket::disconnected, this, &SystemTunnel::connectionLost);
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
    const QPointer<SystemTunnel> self(this);
    co_await ensureConnected();
    if (!self) {
        co_return;
    }
    QCoro::Task<QJsonObject> reply = self->request(startMessage(request));
    co_await std::move(reply);
}

QCoro::Task<> SystemTunnel::stop(TunnelStopRequest request)
{
    const QPointer<SystemTunnel> self(this);
    QCoro::Task<bool> delivering = deliver(stopMessage(request));
    const bool delivered = co_await std::move(delivering);
    // No helper, so no tunnel to stop; but a block it left stays until a helper lifts it.
    if (!delivered && !request.keepBlock && (!self || self->m_blocking != false)) {
        throw engine::ChannelError(QString::fromLatin1(kBlockMayRemainMessage));
    }
}

QCoro::Task<> SystemTunnel::setKillSwitch(bool on)
{
    QCoro::Task<bool> delivering = deliver(killSwitchMessage(on));
    if (!co_await std::move(delivering)) {
        throw engine::ChannelError(notRunning());
    }
}

QCoro::Task<bool> SystemTunnel::deliver(QJsonObject message)
{
    const QPointer<SystemTunnel> self(this);
    for (int attempt = 1;; ++attempt) {
        try {
            co_await ensureConnected();
        } catch (const engine::ChannelError &error) {
            if (error.message() == notRunning()) {
                co_return false;
            }
            throw;
        }
        if (!self) {
            co_return false;
        }
        try {
            QCoro::Task<QJsonObject> reply = self->request(message);
            co_await std::move(reply);
            co_return true;
        } catch (const engine::ChannelError &error) {
            // A connection the helper closed before we noticed (it was restarted): once more on
            // a fresh one.
            if (attempt > 1 || error.message() != connectionLostText()) {
                throw;
            }
        }
        if (!self) {
            co_return false;
        }
    }
}

QCoro::Task<> SystemTunnel::ensureConnected()
{
    if (m_accepted && m_socket.state() == QLocalSocket::ConnectedState) {
        co_return;
    }
    // Callers arriving while a connection is being made wait for that one.
    if (!m_connecting || m_connecting->isDone()) {
        m_connecting = engine::share(connectOnce());
    }
    const engine::SharedCompletion<> connecting = *m_connecting;
    co_await connecting.wait();
}

QCoro::Task<> SystemTunnel::connectOnce()
{
    const QPointer<SystemTunnel> self(this);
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
    co_await std::move(greeted);
}

QCoro::Task<QJsonObject> SystemTunnel::request(QJsonObject message)
{
    const QPointer<SystemTunnel> self(this);
    const qint64 id = ++m_nextId;
    message.insert(key(p::kId), id);
    const engine::SharedCompletion<QJsonObject> reply;
    m_pending.emplace(id, reply);
    m_socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    m_socket.flush();
    QJsonObject answer;
    try {
        QCoro::Task<QJsonObject> answered = engine::withTimeout(
            reply.wait(), m_timings.requestLimit, QStringLiteral("The tunnel helper did not answer in time."));
        answer = co_await std::move(answered);
    } catch (...) {
        if (self) {
            self->m_pending.erase(id);
        }
        throw;
    }
    if (self) {
        self->m_pending.erase(id);
    }
    if (!answer.value(key(p::kOk)).toBool()) {
        throw engine::ChannelError(answer.value(key(p::kError)).toString());
    }
    co_return answer;
}

void SystemTunnel::readLines()
{
    m_buffer += m_socket.readAll();
    qsizetype end = 0;
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QJsonDocument document = QJsonDocument::fromJson(m_buffer.left(end));
        m_buffer.remove(0, end + 1);
        if (document.isObject()) {
            handleLine(document.object());
        }
    }
    if (m_buffer.size() > p::kMaxLineBytes) {
        // Not the helper we know; drop it rather than buffer without end.
        m_socket.abort();
    }
}

void SystemTunnel::handleLine(const QJsonObject &line)
{
    if (line.contains(key(p::kId))) {
        const auto pending = m_pending.find(line.value(key(p::kId)).toInteger());
        learnBlocking(line);
        if (pending != m_pending.end()) {
            // A copy: completing may resume the waiter, which erases the entry.
            engine::SharedCompletion<QJsonObject> reply = pending->second;
            reply.complete(line);
        }
        return;
    }
    if (line.value(key(p::kEvent)).toString() == QLatin1String(p::kEventStage)) {
        m_accepted = true;
        m_stage = line.value(key(p::kStage)).toString();
        learnBlocking(line);
        if (m_greeting) {
            m_greeting->complete();
        }
        return;
    }
    if (line.contains(key(p::kOk)) && !line.value(key(p::kOk)).toBool() && m_greeting) {
        m_greeting->fail(std::make_exception_ptr(engine::ChannelError(line.value(key(p::kError)).toString())));
    }
}

void SystemTunnel::learnBlocking(const QJsonObject &line)
{
    const QJsonValue blocking = line.value(key(p::kBlocking));
    if (!blocking.isBool() || m_blocking == blocking.toBool()) {
        return;
    }
    m_blocking = blocking.toBool();
    emit blockingChanged(*m_blocking);
}

void SystemTunnel::connectionLost()
{
    readLines(); // a refusal arrives just before the helper hangs up
    m_accepted = false;
    m_stage = QString::fromLatin1(stage::kDisconnected);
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
