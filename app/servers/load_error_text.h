#pragma once

#include <QString>

#include <exception>

namespace servers {

// The one sentence the locations screen shows for a failed load of the location lists.
[[nodiscard]] QString describeLoadError(const std::exception &error);
// The same for any failure; one that is not a std::exception reads as an unknown failure.
[[nodiscard]] QString describeLoadError(const std::exception_ptr &error);

} // namespace servers
