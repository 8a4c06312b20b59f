#pragma once

#include "cli/invocation.h"

namespace cli {

// Carries out a parsed command: asks the running client (starting one where the command changes
// something and a display is there), prints its answer and returns the exit status.
[[nodiscard]] int run(const Invocation &invocation);

} // namespace cli
