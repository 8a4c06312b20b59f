/*
 * Formats a byte count by dividing it by 1024 until it fits a unit; negative counts read "0 B".
 */
#include "app/vpn/traffic_text.h"

#include <algorithm>
#include <array>

namespace vpn {

QString trafficText(qint64 bytes)
{
    constexpr qint64 kStep = 1024;
    if (bytes < kStep) {
        return QStringLiteral("%1 B").arg(std::max<qint64>(bytes, 0));
    }
    static constexpr std::array kUnits{"KB", "MB", "GB", "TB"};
    double amount = static_cast<double>(bytes) / kStep;
    std::size_t unit = 0;
    // 1048576 bytes enter as 1024.0 KB and leave as 1.0 MB; TB is the last unit, however large the
    // amount.
    while (amount >= kStep && unit + 1 < kUnits.size()) {
        amount /= kStep;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(amount, 0, 'f', 1).arg(QLatin1String(kUnits.at(unit)));
}

} // namespace vpn
