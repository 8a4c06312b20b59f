/*
 * Converts tunnel stages to and from text and folds them into the coarser connection status. The
 * names come from Qt's enum metadata, so renaming an enumerator changes which plug-in answers are
 * recognised.
 */
#include "app/vpn/vpn_stage.h"

#include <QMetaEnum>

namespace vpn {

QString vpnStageName(VpnStage stage)
{
    return QString::fromLatin1(QMetaEnum::fromType<VpnStage>().valueToKey(static_cast<int>(stage)));
}

QString toText(VpnStage stage) { return QStringLiteral("VpnStage.") + vpnStageName(stage); }

std::optional<VpnStage> vpnStageFromName(const QString &name)
{
    for (const VpnStage stage : kAllVpnStages) {
        if (name == vpnStageName(stage)) {
            return stage;
        }
    }
    return std::nullopt;
}

VpnStage stageFromResult(const QVariant &result)
{
    // The match is exact and case-sensitive: "connected" gives connected, while "Connected" or an
    // empty result gives disconnected.
    return vpnStageFromName(result.toString()).value_or(VpnStage::disconnected);
}

VpnStatus statusOf(VpnStage stage)
{
    switch (stage) {
    case VpnStage::connected:
        return VpnStatus::connected;
    case VpnStage::connecting:
    case VpnStage::waitingConnection:
    case VpnStage::authenticating:
    case VpnStage::reconnect:
    case VpnStage::preparing:
        return VpnStatus::connecting;
    case VpnStage::disconnecting:
    case VpnStage::exiting:
        return VpnStatus::disconnecting;
    case VpnStage::disconnected:
    case VpnStage::noConnection:
    case VpnStage::denied:
        // These stages share the return after the switch, which also catches a value outside the
        // enum.
        break;
    }
    return VpnStatus::disconnected;
}

} // namespace vpn
