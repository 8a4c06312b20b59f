#pragma once

namespace core {
class StateGraph;
}

namespace shell {

// Connects containers of areas that do not know each other: the composition root builds them
// with what only it can see. Called once on the program's graph before any screen reads it.
void wireGraph(core::StateGraph &graph);

} // namespace shell
