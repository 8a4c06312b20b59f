/*
 * Answers a ping request by taking a slot from a shared pool, resolving the host to an IPv4
 * address and sending one echo. Resolution runs inside the slot, so a slow lookup counts against
 * the limit just as an echo does. The slot goes back when the guard in ping() is destroyed. A host
 * without an IPv4 address and a caught exception both end as an empty result.
 */
#include "app/locations/icmp_ping.h"

#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"
#include "engine/async.h"

#include <QHostAddress>
#include <QHostInfo>

#include <deque>

namespace locations {

// SlotPool outlive the IcmpPing when a probe still runs while its owner goes away.
struct IcmpPing::SlotPool {
    int maxConcurrent = 0;
    int active = 0;
    std::deque<engine::SharedCompletion<>> waiting;

    static QCoro::Task<> acquire(std::shared_ptr<SlotPool> self)
    {
        if (self->active < self->maxConcurrent) {
            ++self->active;
            co_return;
        }
        engine::SharedCompletion<> turn;
        self->waiting.push_back(turn);
        // The slot is handed over by release(): `active` already counts this caller.
        co_await turn.wait();
    }

    void release()
    {
        // With a waiter queued, the slot passes straight to the oldest one and the count stays
        // put: at 6 active and one waiting, it remains 6. Lowering it first would let a newcomer
        // take the same slot.
        if (!waiting.empty()) {
            engine::SharedCompletion<> next = waiting.front();
            waiting.pop_front();
            next.complete();
            return;
        }
        --active;
    }

    // Gives the slot back when the echo ends, however it ends.
    struct Held {
        std::shared_ptr<SlotPool> pool;
        explicit Held(std::shared_ptr<SlotPool> owner) : pool(std::move(owner)) {}
        ~Held() { pool->release(); }
        Held(const Held &) = delete;
        Held &operator=(const Held &) = delete;
    };
};

namespace {

QCoro::Task<std::optional<QHostAddress>> resolveIpv4(QString host)
{
    QHostAddress literal;
    // An address literal needs no lookup; an IPv6 literal is turned down here.
    if (literal.setAddress(host)) {
        if (literal.protocol() == QAbstractSocket::IPv4Protocol) {
            co_return literal;
        }
        co_return std::nullopt;
    }
    engine::SharedCompletion<QHostInfo> lookup;
    QHostInfo::lookupHost(host, lookup.context(), [lookup](const QHostInfo &info) mutable { lookup.complete(info); });
    const QHostInfo info = co_await lookup.wait();
    for (const QHostAddress &address : info.addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            co_return QHostAddress(address);
        }
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<std::chrono::nanoseconds>> pingWithinSlot(QString host, icmp::EchoOptions options)
{
    try {
        const std::optional<QHostAddress> address = co_await resolveIpv4(host);
        if (!address) {
            co_return std::nullopt;
        }
        co_return co_await icmp::sendEcho(*address, options);
    } catch (const std::exception &error) {
        logSink(QStringLiteral("Ping failed: ") + core::loggableErrorText(error));
    }
    co_return std::nullopt;
}

} // namespace

IcmpPing::IcmpPing() : IcmpPing(Settings{}) {}

IcmpPing::IcmpPing(Settings settings) : m_settings(settings), m_pool(std::make_shared<SlotPool>())
{
    // At least one slot, since with none every request would queue and no release would ever wake
    // it.
    m_pool->maxConcurrent = std::max(1, m_settings.maxConcurrent);
}

IcmpPing::~IcmpPing() = default;

int IcmpPing::inFlight() const { return m_pool->active; }

QCoro::Task<std::optional<std::chrono::nanoseconds>> IcmpPing::ping(QString host)
{
    // The pool and options are copied before the first suspension, because the coroutine may
    // resume after this object is gone; no member is read later.
    std::shared_ptr<SlotPool> pool = m_pool;
    const icmp::EchoOptions options = m_settings.echo;
    auto acquired = SlotPool::acquire(pool);
    co_await std::move(acquired);
    const SlotPool::Held held(pool);
    auto echo = pingWithinSlot(std::move(host), options);
    co_return co_await std::move(echo);
}

} // namespace locations
