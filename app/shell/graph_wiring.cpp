#include "app/shell/graph_wiring.h"

#include "app/core/state_graph.h"
#include "app/startup/splash_internet_check.h"
#include "app/vpn/home_screen_services.h"

namespace shell {

void wireGraph(core::StateGraph &graph)
{
    // The Home screen hears the splash's internet check, which sits above it.
    graph.overrideWith<vpn::HomeScreenEnvironment>([](core::StateGraph &program) {
        return std::make_unique<vpn::HomeScreenEnvironment>(program, startup::splashInternetCheck(program));
    });
}

} // namespace shell
