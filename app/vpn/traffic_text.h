#pragma once

#include <QString>

namespace vpn {

// A byte count as people read it: "512 B", "1.5 KB", "20.0 MB" (binary multiples, one decimal).
[[nodiscard]] QString trafficText(qint64 bytes);

} // namespace vpn
