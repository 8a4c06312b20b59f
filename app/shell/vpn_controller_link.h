#pragma once

#include "app/shell/vpn_link.h"

#include <QPointer>

namespace vpn {
class VpnController;
}

namespace shell {

class StateGraph;

// The desktop shell's view of the VPN controller in the graph (vpnProvider). It keeps
// following the controller when sign-out discards it and a new one takes its place.
class VpnControllerLink final : public VpnLink {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VpnControllerLink)
public:
    explicit VpnControllerLink(StateGraph &graph, QObject *parent = nullptr);

    [[nodiscard]] std::optional<vpn::VpnStatus> status() const override;
    [[nodiscard]] QCoro::Task<> disconnect() override;

private:
    void follow();

    StateGraph &m_graph;
    QPointer<vpn::VpnController> m_controller;
    // The status last published, kept for the moment the controller itself is gone.
    std::optional<vpn::VpnStatus> m_lastStatus;
};

} // namespace shell
