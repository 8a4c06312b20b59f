/*
 * Awaits the call inside a try block, so an exception of any type becomes a log line and false
 * instead of reaching the caller.
 */
#include "app/core/best_effort.h"

#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"

#include <exception>

namespace core {

QCoro::Task<bool> bestEffort(QCoro::Task<> call, QString what)
{
    try {
        co_await std::move(call);
        co_return true;
    } catch (...) {
        logSink(what + QStringLiteral(": ") + core::loggableErrorText(std::current_exception()));
        co_return false;
    }
}

} // namespace core
