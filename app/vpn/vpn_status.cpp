/*
 * Gives connection statuses their text form through Qt's enum metadata and decides which of them
 * count as active.
 */
#include "app/vpn/vpn_status.h"

#include <QMetaEnum>

namespace vpn {

QString vpnStatusName(VpnStatus status)
{
    return QString::fromLatin1(QMetaEnum::fromType<VpnStatus>().valueToKey(static_cast<int>(status)));
}

QString toText(VpnStatus status) { return QStringLiteral("VpnStatus.") + vpnStatusName(status); }

bool isActive(VpnStatus status) { return status == VpnStatus::connected || status == VpnStatus::connecting; }

} // namespace vpn
