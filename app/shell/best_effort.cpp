/*
 * Awaits a task and turns an exception into a log line and false, so the caller can go on after a
 * failure.
 */
#include "app/shell/best_effort.h"

#include "app/backend/secret_redaction.h"
#include "app/shell/log_sink.h"

#include <exception>

namespace shell {

QCoro::Task<bool> bestEffort(QCoro::Task<> call, QString what)
{
    try {
        co_await std::move(call);
        co_return true;
    } catch (...) {
        logSink(what + QStringLiteral(": ") + backend::loggableErrorText(std::current_exception()));
        co_return false;
    }
}

} // namespace shell
