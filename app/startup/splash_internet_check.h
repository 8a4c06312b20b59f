#pragma once

#include "app/vpn/home_screen_services.h"

namespace core {
class StateGraph;
}

namespace startup {

// The Home screen's view of the splash check: its internet answer and its connectivity changes.
// Before a splash has run (a page shown without one) the answer is unknown.
[[nodiscard]] vpn::InternetCheck splashInternetCheck(core::StateGraph &graph);

} // namespace startup
