#pragma once

#include <QCoroTask>
#include <QTest>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace testsupport {

namespace detail {
template<typename T>
struct AwaitState {
    bool finished = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> result;
};

template<typename T>
QCoro::Task<> runInto(QCoro::Task<T> task, std::shared_ptr<AwaitState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            state->result.emplace(0);
        } else {
            state->result.emplace(co_await std::move(task));
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->finished = true;
}
} // namespace detail

// Drives the event loop until `task` finishes (or `limit` passes) and returns its result,
// so a test can call a coroutine like a function. A failure is rethrown.
template<typename T>
T await(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    auto state = std::make_shared<detail::AwaitState<T>>();
    detail::runInto(std::move(task), state);
    if (!QTest::qWaitFor([state] { return state->finished; }, static_cast<int>(limit.count()))) {
        throw std::runtime_error("task did not finish within the test's limit");
    }
    if (state->error) {
        std::rethrow_exception(state->error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*state->result);
    }
}

// The text of a failure, for messages of checks that expect one.
QString describe(const std::exception_ptr &error);

} // namespace testsupport
