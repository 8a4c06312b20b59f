#pragma once

#include <QCoroTask>
#include <QString>

namespace core {

// Runs `task` to its end without anyone awaiting it. A failure is not lost: it is logged as
// `what` followed by ": " and the redacted error text. Use this for every task that is started
// and not awaited (saving a toggle, a background refresh), never a bare call that drops it.
void startDetached(QCoro::Task<> task, QString what);

} // namespace core
