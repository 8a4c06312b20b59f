/*
 * Rejects placeholder addresses, testing presence first because the later comparisons dereference
 * the optional.
 */
#include "app/vpn/usable_ip.h"

#include "app/vpn/vpn_state.h"

namespace vpn {

bool isUsableIp(const std::optional<QString> &text)
{
    return text && !text->isEmpty() && *text != QLatin1String("0.0.0.0") && *text != QLatin1String(kUnknownIp);
}

} // namespace vpn
