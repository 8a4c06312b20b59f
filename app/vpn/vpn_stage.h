#pragma once

#include "app/vpn/vpn_status.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <array>
#include <optional>

namespace vpn {

class VpnStages final {
    Q_GADGET
public:
    // The tunnel plug-in's own stages, in their fixed order. The names are the texts the
    // plug-in answers to "stage".
    enum class Stage {
        connected,
        connecting,
        disconnecting,
        disconnected,
        waitingConnection,
        authenticating,
        reconnect,
        noConnection,
        preparing,
        denied,
        exiting,
    };
    Q_ENUM(Stage)
};
using VpnStage = VpnStages::Stage;

// Every stage, in the listed order.
inline constexpr std::array<VpnStage, 11> kAllVpnStages{
    VpnStage::connected,         VpnStage::connecting,     VpnStage::disconnecting, VpnStage::disconnected,
    VpnStage::waitingConnection, VpnStage::authenticating, VpnStage::reconnect,     VpnStage::noConnection,
    VpnStage::preparing,         VpnStage::denied,         VpnStage::exiting,
};

// The stage's name, e.g. "waitingConnection".
[[nodiscard]] QString vpnStageName(VpnStage stage);

// The text form, "VpnStage." followed by the name.
[[nodiscard]] QString toText(VpnStage stage);

// The stage whose name is exactly `name`; none for any other text.
[[nodiscard]] std::optional<VpnStage> vpnStageFromName(const QString &name);

// Reads the plug-in's answer to "stage": the value is turned to text and matched against the
// names. No result, or a text that matches no name, is the stage disconnected.
[[nodiscard]] VpnStage stageFromResult(const QVariant &result);

// The status that a stage reports (the fixed mapping table).
[[nodiscard]] VpnStatus statusOf(VpnStage stage);

} // namespace vpn
