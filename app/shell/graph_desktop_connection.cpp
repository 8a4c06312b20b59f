#include "app/shell/graph_desktop_connection.h"

#include "app/core/state_graph.h"
#include "app/servers/home_controller.h"
#include "app/vpn/vpn_controller.h"

#include <QTimer>

namespace shell {

GraphDesktopConnection::GraphDesktopConnection(core::StateGraph &graph, QObject *parent)
    : DesktopConnection(parent), m_graph(graph)
{
    follow();
}

std::optional<ConnectionView> GraphDesktopConnection::viewOf(const std::optional<vpn::VpnState> &state) const
{
    if (!state) {
        return std::nullopt;
    }
    // The catalogue is only read when it is there: the desktop never loads one by itself.
    std::optional<QString> location;
    if (m_graph.contains<servers::HomeController>()) {
        if (const std::optional<servers::Server> selected = servers::homeProvider(m_graph).state().selectedServer()) {
            location = selected->name;
        }
    }
    return connectionViewOf(*state, std::move(location));
}

void GraphDesktopConnection::follow()
{
    vpn::VpnController &controller = vpn::vpnProvider(m_graph);
    m_controller = &controller;
    controller.stateHolder().listen(
        this, [this](const std::optional<vpn::VpnState> &previous, const std::optional<vpn::VpnState> &next) {
            // The location may have moved with the connection: the previous view is the one published.
            const std::optional<ConnectionView> before = previous ? m_lastView : std::nullopt;
            m_lastView = viewOf(next);
            emit changed(before, m_lastView);
        });
    m_lastView = viewOf(controller.state());
    // A discarded controller is deleted later; its successor is created on the next read.
    connect(&controller, &QObject::destroyed, this, [this] {
        QTimer::singleShot(0, this, [this] {
            const std::optional<ConnectionView> last = m_lastView;
            follow();
            emit changed(last, m_lastView);
        });
    });
}

std::optional<ConnectionView> GraphDesktopConnection::view() const
{
    return m_controller ? viewOf(m_controller->state()) : std::nullopt;
}

QCoro::Task<> GraphDesktopConnection::disconnect()
{
    if (QPointer<vpn::VpnController> controller = m_controller) {
        co_await controller->disconnect();
    }
}

} // namespace shell
