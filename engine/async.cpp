/*
 * Gives coroutines a pause that leaves the event loop running.
 */
#include "engine/async.h"

namespace engine {

QCoro::Task<> sleep(std::chrono::milliseconds duration) { co_await QCoro::sleepFor(duration); }

} // namespace engine
