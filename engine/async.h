#pragma once

// The small set of async helpers every subsystem uses: sleep, await-with-limit and a one-shot
// completion that many awaiters can share. Everything runs on the one event loop.

#include <QCoroSignal>
#include <QCoroTask>
#include <QCoroTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace engine {

class TimeoutError : public std::runtime_error {
public:
    explicit TimeoutError(const QString &what) : std::runtime_error(what.toStdString()) {}
};

[[nodiscard]] QCoro::Task<> sleep(std::chrono::milliseconds duration);

namespace detail {
class CompletionSignal final : public QObject {
    Q_OBJECT
signals:
    void fired();
};
} // namespace detail

// A one-shot result that any number of coroutines may await. The first completion wins;
// later ones are ignored, which is what lets a time limit and a late result race safely.
// Copies share the same state.
template<typename T = void>
class SharedCompletion {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State {
        std::optional<Value> value;
        std::exception_ptr error;
        detail::CompletionSignal signal;
        [[nodiscard]] bool done() const { return value.has_value() || error != nullptr; }
    };

public:
    SharedCompletion() : m_state(std::make_shared<State>()) {}

    [[nodiscard]] bool isDone() const { return m_state->done(); }

    template<typename... Args>
    bool complete(Args &&...value)
    {
        if (m_state->done()) {
            return false;
        }
        m_state->value.emplace(std::forward<Args>(value)...);
        emit m_state->signal.fired();
        return true;
    }

    bool fail(std::exception_ptr error)
    {
        if (m_state->done()) {
            return false;
        }
        m_state->error = std::move(error);
        emit m_state->signal.fired();
        return true;
    }

    // Completes with the result or rethrows the failure. The state stays alive while awaited.
    [[nodiscard]] QCoro::Task<T> wait() const
    {
        const std::shared_ptr<State> state = m_state;
        if (!state->done()) {
            co_await qCoro(&state->signal, &detail::CompletionSignal::fired);
        }
        if (state->error) {
            std::rethrow_exception(state->error);
        }
        if constexpr (!std::is_void_v<T>) {
            // A copy on purpose: QCoro moves from an lvalue handed to co_return, which would
            // empty the shared result for the next waiter.
            co_return T(*state->value);
        }
    }

    [[nodiscard]] QObject *context() const { return &m_state->signal; }

    // Copies of one completion compare equal.
    [[nodiscard]] bool operator==(const SharedCompletion &other) const { return m_state == other.m_state; }

private:
    std::shared_ptr<State> m_state;
};

namespace detail {
template<typename T>
QCoro::Task<> completeFrom(QCoro::Task<T> task, SharedCompletion<T> completion)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            completion.complete();
        } else {
            completion.complete(co_await std::move(task));
        }
    } catch (...) {
        completion.fail(std::current_exception());
    }
}
} // namespace detail

// Runs `task` to completion into a shared completion; returns at once.
template<typename T>
[[nodiscard]] SharedCompletion<T> share(QCoro::Task<T> task)
{
    SharedCompletion<T> completion;
    detail::completeFrom(std::move(task), completion);
    return completion;
}

// Awaits `task` for at most `limit`. When the limit passes first this throws TimeoutError
// carrying `what`; the task is not cancelled, it runs on and its late result is dropped.
// The limit's timer ends with the wait: left running until it fired, a pass of hundreds of
// quick requests would leave as many timers, and their firing together stalls the event loop.
template<typename T>
[[nodiscard]] QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit, QString what)
{
    SharedCompletion<T> completion;
    QTimer limitTimer;
    limitTimer.setSingleShot(true);
    QObject::connect(&limitTimer, &QTimer::timeout, completion.context(), [completion, what]() mutable {
        completion.fail(std::make_exception_ptr(TimeoutError(what)));
    });
    limitTimer.start(limit);
    detail::completeFrom(std::move(task), completion);
    co_return co_await completion.wait();
}

// Waits until `sender` emits `signal` or `limit` passes, whichever comes first. The wait ends
// by itself also when `sender` is destroyed meanwhile: only the time limit is left then.
template<typename Sender, typename Signal>
[[nodiscard]] QCoro::Task<> signalOrTimeout(const Sender *sender, Signal signal, std::chrono::milliseconds limit)
{
    SharedCompletion<> completion;
    QTimer limitTimer;
    limitTimer.setSingleShot(true);
    QObject::connect(&limitTimer, &QTimer::timeout, completion.context(), [completion]() mutable {
        completion.complete();
    });
    limitTimer.start(limit);
    // The connection holds the completion, so it goes when the wait ends.
    QMetaObject::Connection connection;
    if (sender) {
        connection =
            QObject::connect(sender, signal, completion.context(), [completion]() mutable { completion.complete(); });
    }
    co_await completion.wait();
    QObject::disconnect(connection);
}

} // namespace engine
