#pragma once

#include "app/backend/unsupported_version_error.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace core {
class StateGraph;
}

namespace backend {

// Where refusals and rejected tokens end up: the forced update (the app version service) and
// the session end (the session service). Those services install their target when they come
// into being; a report that arrives before a target exists fails, which the gate logs, and the
// version gate stays ready for the next refusal. The forced update's details are absent when
// the refusal was recognised without its record.
using ForcedUpdateTarget =
    std::function<QCoro::Task<>(core::StateGraph &graph, std::optional<UnsupportedVersionError> details)>;
using SessionEndTarget = std::function<QCoro::Task<>(core::StateGraph &graph, QString token, QString message)>;
// Ends the session on the client's own initiative (the configuration request found no access
// token); the session service installs it.
using LogoutRequestTarget = std::function<void(core::StateGraph &graph)>;

void setForcedUpdateTarget(ForcedUpdateTarget target);
void setSessionEndTarget(SessionEndTarget target);
void setLogoutRequestTarget(LogoutRequestTarget target);

// Starts the forced update for callers other than the gate (the catalogue load, the connect
// procedure) and returns at once; a failure to show it is only logged.
void startForcedUpdate(core::StateGraph &graph, std::optional<UnsupportedVersionError> details);

// Asks the session service to end the session; returns at once. Without a target installed
// the request is only logged.
void requestLogout(core::StateGraph &graph);

// Start-up: fills the handler slot of each process-wide gate, once, with a handler that hands
// the report to its target together with the app's state graph.
void registerGateHandlers(core::StateGraph &graph);

} // namespace backend
