/*
 * Chains operations through completions: each caller waits for the one before it and completes its
 * own when its turn is dropped.
 */
#include "plugins/secure_storage/operation_queue.h"

namespace plugins {

// Starts completed, so the first caller does not wait.
OperationQueue::OperationQueue() { m_last.complete(); }

QCoro::Task<OperationQueue::Turn> OperationQueue::nextTurn()
{
    const engine::SharedCompletion<> previous = m_last;
    engine::SharedCompletion<> finished;
    // Done before waiting, so the next caller queues behind this one.
    m_last = finished;
    Turn turn(nullptr, [finished](void *) mutable { finished.complete(); });
    co_await previous.wait();
    co_return turn;
}

} // namespace plugins
