#include "app/shell/graph_desktop_connection.h"

#include "app/core/state_graph.h"
#include "app/vpn/vpn_controller.h"

#include <QTimer>

namespace shell {

namespace {
std::optional<vpn::VpnStatus> statusOf(const std::optional<vpn::VpnState> &state)
{
    return state ? std::optional(state->status) : std::nullopt;
}
} // namespace

GraphDesktopConnection::GraphDesktopConnection(core::StateGraph &graph, QObject *parent)
    : DesktopConnection(parent), m_graph(graph)
{
    follow();
}

void GraphDesktopConnection::follow()
{
    vpn::VpnController &controller = vpn::vpnProvider(m_graph);
    m_controller = &controller;
    controller.stateHolder().listen(
        this, [this](const std::optional<vpn::VpnState> &previous, const std::optional<vpn::VpnState> &next) {
            m_lastStatus = statusOf(next);
            emit changed(statusOf(previous), m_lastStatus);
        });
    m_lastStatus = statusOf(controller.state());
    // A discarded controller is deleted later; its successor is created on the next read.
    connect(&controller, &QObject::destroyed, this, [this] {
        QTimer::singleShot(0, this, [this] {
            const std::optional<vpn::VpnStatus> last = m_lastStatus;
            follow();
            emit changed(last, m_lastStatus);
        });
    });
}

std::optional<vpn::VpnStatus> GraphDesktopConnection::status() const
{
    return m_controller ? statusOf(m_controller->state()) : std::nullopt;
}

QCoro::Task<> GraphDesktopConnection::disconnect()
{
    if (QPointer<vpn::VpnController> controller = m_controller) {
        co_await controller->disconnect();
    }
}

} // namespace shell
