#include "app/shell/detached_task.h"

#include "app/backend/secret_redaction.h"
#include "app/shell/log_sink.h"

#include <exception>

namespace shell {

namespace {

QCoro::Task<> runLoggingFailure(QCoro::Task<> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (...) {
        logSink(what + QStringLiteral(": ") + backend::loggableErrorText(std::current_exception()));
    }
}

} // namespace

void startDetached(QCoro::Task<> task, QString what)
{
    // The returned task is dropped on purpose: QCoro keeps a started coroutine running.
    [[maybe_unused]] QCoro::Task<> running = runLoggingFailure(std::move(task), std::move(what));
}

} // namespace shell
