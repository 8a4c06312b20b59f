/*
 * Passes a rejected token and its user-facing message to the installed handler on a later turn of
 * the event loop. onUnauthorized queues the call, and runHandler awaits the handler and logs
 * whatever it throws. Without a handler the report is dropped.
 */
#include "app/backend/unauthorized_gate.h"

#include "app/core/secret_redaction.h"
#include "app/backend/session_end_message.h"
#include "app/core/detached_task.h"
#include "app/core/log_sink.h"

#include <QTimer>

namespace backend {

UnauthorizedGate &UnauthorizedGate::instance()
{
    static UnauthorizedGate gate;
    return gate;
}

void UnauthorizedGate::setHandler(Handler handler) { m_handler = std::move(handler); }

void UnauthorizedGate::onUnauthorized(const QString &body, const QString &token)
{
    if (!m_handler) {
        return;
    }
    // The handler is copied now, so a later setHandler does not change a call already queued.
    QTimer::singleShot(0, this, [handler = m_handler, token, message = sessionEndMessage(body)]() {
        core::startDetached(runHandler(handler, token, message), QStringLiteral("UnauthorizedGate: handler failed"));
    });
}

// Static with by-value parameters: the coroutine owns what it uses across the wait.
QCoro::Task<> UnauthorizedGate::runHandler(Handler handler, QString token, QString message)
{
    try {
        co_await handler(std::move(token), std::move(message));
    } catch (const std::exception &error) {
        logSink(QStringLiteral("UnauthorizedGate: handler failed: ") + loggableErrorText(error));
    } catch (...) {
        logSink(QStringLiteral("UnauthorizedGate: handler failed: unknown error"));
    }
}

} // namespace backend
