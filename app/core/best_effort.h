#pragma once

#include <QCoroTask>
#include <QString>

namespace core {

// Awaits a call whose failure the caller has decided to survive: true when it succeeded;
// a failure is logged as `what` followed by ": " and the redacted error text, and gives false.
[[nodiscard]] QCoro::Task<bool> bestEffort(QCoro::Task<> call, QString what);

} // namespace core
