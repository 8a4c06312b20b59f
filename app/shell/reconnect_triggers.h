#pragma once

#include "app/vpn/reconnect_reason.h"
#include "app/vpn/vpn_state.h"

#include <QObject>

#include <functional>
#include <optional>

namespace core {
class StateGraph;
}

namespace engine {
class Channel;
}

namespace shell {

// The connection as the reconnect triggers see it: its state now (none when there is no
// connection to speak of, e.g. signed out) and the way to bring it up again.
struct ReconnectTarget {
    std::function<std::optional<vpn::VpnState>()> state;
    std::function<void(vpn::ReconnectReason)> reconnect;
};

// The connection of the signed-in account in `graph`; nothing is built for a reconnect while
// there is none.
[[nodiscard]] ReconnectTarget reconnectTargetOf(core::StateGraph &graph);

// Brings a connection that is up back when the computer has woken from sleep ("resumed" on
// the power channel) or the network underneath changed ("underlayChanged" on the connectivity
// channel): the tunnel's far side still answers the address and port it knew before, so
// without a fresh start the tunnel would stay silent. Only a connection that is connected is
// brought back; one that is connecting, already reconnecting or down is left alone.
class ReconnectTriggers final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReconnectTriggers)
public:
    ReconnectTriggers(engine::Channel &power, engine::Channel &connectivity, ReconnectTarget target,
                      QObject *parent = nullptr);

private:
    void reconnectIfConnected(vpn::ReconnectReason reason);

    ReconnectTarget m_target;
};

} // namespace shell
