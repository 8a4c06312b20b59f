/*
 * Drops the part below a whole second, so 59999 ms still reads "00:00:59"; hours do not wrap at
 * 24.
 */
#include "app/vpn/elapsed_text.h"

namespace vpn {

QString formatElapsed(std::chrono::milliseconds elapsed)
{
    const qint64 seconds = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace vpn
