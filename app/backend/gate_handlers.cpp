/*
 * Connects the two process-wide gates to targets that other services install later. Each target
 * sits in a static slot that its setter replaces and that is read only when a report arrives, so
 * gates and targets can be set up in either order. A missing target makes a forwarding task throw,
 * while a logout request without one is logged and dropped.
 */
#include "app/backend/gate_handlers.h"

#include "app/backend/app_version_gate.h"
#include "app/core/secret_redaction.h"
#include "app/backend/unauthorized_gate.h"
#include "app/core/detached_task.h"
#include "app/core/log_sink.h"

#include <stdexcept>

namespace backend {

namespace {

ForcedUpdateTarget &forcedUpdateTarget()
{
    static ForcedUpdateTarget target;
    return target;
}

SessionEndTarget &sessionEndTarget()
{
    static SessionEndTarget target;
    return target;
}

LogoutRequestTarget &logoutRequestTarget()
{
    static LogoutRequestTarget target;
    return target;
}

QCoro::Task<> forwardRefusal(core::StateGraph *graph, std::optional<UnsupportedVersionError> details)
{
    // The copy lives in the coroutine frame, so the callable survives the co_await even if the
    // slot is replaced meanwhile.
    const ForcedUpdateTarget target = forcedUpdateTarget();
    if (!target) {
        throw std::runtime_error("no forced-update screen is installed yet");
    }
    co_await target(*graph, std::move(details));
}

QCoro::Task<> forwardRejectedToken(core::StateGraph *graph, QString token, QString message)
{
    const SessionEndTarget target = sessionEndTarget();
    if (!target) {
        throw std::runtime_error("no session-end handler is installed yet");
    }
    co_await target(*graph, std::move(token), std::move(message));
}

} // namespace

// This bypasses AppVersionGate and its in-progress flag, so nothing here holds back a second call.
void startForcedUpdate(core::StateGraph &graph, std::optional<UnsupportedVersionError> details)
{
    core::startDetached(forwardRefusal(&graph, std::move(details)),
                         QStringLiteral("Forced update could not be shown"));
}

void setForcedUpdateTarget(ForcedUpdateTarget target) { forcedUpdateTarget() = std::move(target); }

void setSessionEndTarget(SessionEndTarget target) { sessionEndTarget() = std::move(target); }

void setLogoutRequestTarget(LogoutRequestTarget target) { logoutRequestTarget() = std::move(target); }

void requestLogout(core::StateGraph &graph)
{
    // A copy, so the target may replace the slot while it runs.
    const LogoutRequestTarget target = logoutRequestTarget();
    if (!target) {
        logSink(QStringLiteral("Logout requested, but no session service is installed yet"));
        return;
    }
    target(graph);
}

void registerGateHandlers(core::StateGraph &graph)
{
    // The graph lives until the process ends, as do the gates.
    core::StateGraph *const app = &graph;
    // The handler captures only the graph pointer and finds its target when called, which lets
    // registration come before the services exist.
    AppVersionGate::instance().setHandler(
        [app](UnsupportedVersionError details) { return forwardRefusal(app, std::move(details)); });
    UnauthorizedGate::instance().setHandler([app](QString token, QString message) {
        return forwardRejectedToken(app, std::move(token), std::move(message));
    });
}

} // namespace backend
