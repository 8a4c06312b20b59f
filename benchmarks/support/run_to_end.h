#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

// Runs the event loop until a coroutine ends, as the client's own event loop would. QTest's
// waits sleep between rounds of events, and every hop a coroutine makes through the event loop
// would add one such sleep to a measured figure.
namespace benchlab {

namespace detail {
template<typename T>
struct RunState {
    bool finished = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    QEventLoop loop;
};

template<typename T>
QCoro::Task<> runInto(QCoro::Task<T> task, std::shared_ptr<RunState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            state->result.emplace(co_await std::move(task));
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->finished = true;
    state->loop.quit();
}
} // namespace detail

template<typename T>
T runToEnd(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    auto state = std::make_shared<detail::RunState<T>>();
    detail::runInto(std::move(task), state);
    if (!state->finished) {
        QTimer::singleShot(limit, &state->loop, [state] { state->loop.quit(); });
        state->loop.exec();
    }
    if (!state->finished) {
        throw std::runtime_error("a step did not finish within the benchmark's limit");
    }
    if (state->error) {
        std::rethrow_exception(state->error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*state->result);
    }
}

} // namespace benchlab
