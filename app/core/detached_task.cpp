#include "app/core/detached_task.h"

#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"

#include <exception>

namespace core {

namespace {

QCoro::Task<> runLoggingFailure(QCoro::Task<> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (...) {
        logSink(what + QStringLiteral(": ") + core::loggableErrorText(std::current_exception()));
    }
}

} // namespace

void startDetached(QCoro::Task<> task, QString what)
{
    // The returned task is dropped on purpose: QCoro keeps a started coroutine running.
    [[maybe_unused]] QCoro::Task<> running = runLoggingFailure(std::move(task), std::move(what));
}

} // namespace core
