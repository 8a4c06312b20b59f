#pragma once

#include "engine/async.h"

#include <QCoroTask>

#include <memory>

namespace plugins {

// Runs asynchronous operations one after another on the event loop: an operation waits for its
// turn, and the turn passes on when the handle it got is dropped (also when it throws).
class OperationQueue final {
public:
    using Turn = std::shared_ptr<void>;

    OperationQueue();

    // Completes when every operation that asked before has finished.
    [[nodiscard]] QCoro::Task<Turn> nextTurn();

private:
    engine::SharedCompletion<> m_last;
};

} // namespace plugins
