#pragma once

namespace shell {

// Ends the event loop, and with it the process, with exit code 0: the way out when the main
// window cannot be destroyed.
void endProcess();

} // namespace shell
