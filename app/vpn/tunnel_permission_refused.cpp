#include "app/vpn/tunnel_permission_refused.h"

namespace vpn {

TunnelHelperRefusedUser::TunnelHelperRefusedUser() : std::runtime_error(kHelperRefusedUserMessage) {}

StartRefusal startRefusalOf(const QString &errorText)
{
    const QString text = errorText.toLower();
    // The helper (its socket or its control server) says "permission denied"; a declined
    // prompt says it in its own words.
    if (text.contains(QLatin1String("permission denied"))) {
        return StartRefusal::helperRefused;
    }
    if (text.contains(QLatin1String("permission"))) {
        return StartRefusal::userDeclined;
    }
    return StartRefusal::none;
}

} // namespace vpn
