/*
 * Turns the splash controller's state into two callbacks, one answering whether there is internet
 * and one subscribing to changes. Both look in the graph at call time, and a graph without the
 * controller gives an empty answer or an empty connection.
 */
#include "app/startup/splash_internet_check.h"

#include "app/core/state_graph.h"
#include "app/startup/splash_controller.h"

namespace startup {

// The graph owns the environment these functions end up in, so it outlives every call.
vpn::InternetCheck splashInternetCheck(core::StateGraph &graph)
{
    return vpn::InternetCheck{
        .answer =
            [&graph] {
                if (!graph.contains<SplashController>()) {
                    return std::optional<bool>();
                }
                const std::optional<SplashState> &splash = splashProvider(graph).state().value();
                // Empty also while the splash state has no value yet, so unknown stays distinct
                // from offline.
                return splash ? std::optional<bool>(splash->hasInternet) : std::optional<bool>();
            },
        .listen =
            [&graph](QObject *context, std::function<void()> changed) {
                if (!graph.contains<SplashController>()) {
                    return QMetaObject::Connection();
                }
                return splashProvider(graph).state().listen(
                    context, [changed = std::move(changed)](const auto &, const auto &) { changed(); });
            },
    };
}

} // namespace startup
