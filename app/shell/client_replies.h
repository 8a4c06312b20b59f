#pragma once

#include "control/control_protocol.h"

#include <QCoroTask>

namespace core {
class StateGraph;
}

// The answers ClientCommands gives, shared by the files that implement its commands.
namespace shell::replies {

[[nodiscard]] inline control::Reply success(QJsonObject result = {})
{
    return {.id = 0, .ok = true, .result = std::move(result), .error = {}};
}

// A success whose result holds the one member `key`, for co_return: GCC 12 miscompiles some
// braced initialisers in coroutines.
[[nodiscard]] inline control::Reply successWith(const QString &key, const QJsonValue &value)
{
    return success(QJsonObject{{key, value}});
}

[[nodiscard]] inline control::Reply failure(QString message)
{
    return {.id = 0, .ok = false, .result = {}, .error = std::move(message)};
}

[[nodiscard]] inline control::Reply clientGone() { return failure(QStringLiteral("Zembrel VPN is shutting down.")); }

[[nodiscard]] inline control::Reply notSignedIn()
{
    return failure(QStringLiteral("You are not signed in. Sign in with: zembrelvpn-cli login"));
}

// Whether the encrypted store holds an access token: someone is signed in.
[[nodiscard]] QCoro::Task<bool> signedIn(core::StateGraph *graph);

} // namespace shell::replies
