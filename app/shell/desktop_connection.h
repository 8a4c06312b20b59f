#pragma once

#include "app/vpn/vpn_status.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

namespace shell {

// The part of the VPN connection the desktop shell watches and acts on: its status, every
// published change of its state, and taking the tunnel down.
class DesktopConnection : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopConnection)
public:
    using QObject::QObject;
    ~DesktopConnection() override = default;

    // None until the connection's first state is known.
    [[nodiscard]] virtual std::optional<vpn::VpnStatus> status() const = 0;
    // Takes the tunnel down.
    [[nodiscard]] virtual QCoro::Task<> disconnect() = 0;

signals:
    // Every change of the connection's state, including ones that keep the status.
    void changed(std::optional<vpn::VpnStatus> previous, std::optional<vpn::VpnStatus> next);
};

} // namespace shell
