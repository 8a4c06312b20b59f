#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace core {
class StateGraph;
}

namespace startup {

// What the splash flow asks of other subsystems. Production wires them to the graph's
// services (defaultSplashSteps); tests replace them to observe the flow. The `start...` steps
// return at once: nothing waits for them and their failures are only logged.
struct SplashSteps {
    // The version check's decision: {"forceUpdate", "latestVersion", "downloadUrl", "message"}
    // or nothing. Never throws.
    std::function<QCoro::Task<std::optional<QVariantMap>>()> checkForceUpdate;
    std::function<QCoro::Task<>()> cleanupVpnBeforeUpdate; // never throws
    std::function<void()> startServerFetch;
    std::function<void()> obtainVpnRepository;
    // The splash user fetch with the stored access token.
    std::function<void(QString accessToken)> startUserFetch;
    // The first states of the profile and the VPN controller, and the support tickets.
    std::function<void()> startSignedInLoads;
};

[[nodiscard]] SplashSteps defaultSplashSteps(core::StateGraph &graph);

} // namespace startup
