/*
 * Derives a protocol's name from the enum's meta-object, so renaming an enumerator changes both
 * texts.
 */
#include "app/vpn/vpn_protocol.h"

#include <QMetaEnum>

namespace vpn {

QString vpnProtocolName(VpnProtocol protocol)
{
    return QString::fromLatin1(QMetaEnum::fromType<VpnProtocol>().valueToKey(static_cast<int>(protocol)));
}

QString toText(VpnProtocol protocol) { return QStringLiteral("VpnProtocol.") + vpnProtocolName(protocol); }

} // namespace vpn
