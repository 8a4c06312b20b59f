#pragma once

#include "app/shell/desktop_connection.h"

#include <QPointer>

namespace vpn {
class VpnController;
}

namespace core {
class StateGraph;
}

namespace shell {

// The desktop shell's view of the VPN controller in the graph (vpnProvider), with the name of
// the selected location. It keeps following the controller when sign-out discards it and a new
// one takes its place.
class GraphDesktopConnection final : public DesktopConnection {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GraphDesktopConnection)
public:
    explicit GraphDesktopConnection(core::StateGraph &graph, QObject *parent = nullptr);

    [[nodiscard]] std::optional<ConnectionView> view() const override;
    [[nodiscard]] QCoro::Task<> disconnect() override;

private:
    void follow();
    [[nodiscard]] std::optional<ConnectionView> viewOf(const std::optional<vpn::VpnState> &state) const;

    core::StateGraph &m_graph;
    QPointer<vpn::VpnController> m_controller;
    // The view last published, kept for the moment the controller itself is gone.
    std::optional<ConnectionView> m_lastView;
};

} // namespace shell
