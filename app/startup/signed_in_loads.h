#pragma once

#include <QObject>
#include <QPointer>

namespace shell {
class StateGraph;
}

namespace startup {

// For a user who is already signed in, starts what the first screens need: for now the
// catalogue load (not forced), whose outcome is logged as a HomeState dump. Returns at once;
// nothing waits for the loads, and a failed one only reports in its own log line. The loads
// stop touching `graph` once `graphOwner` is gone.
void startSignedInLoads(shell::StateGraph &graph, QPointer<QObject> graphOwner);

} // namespace startup
