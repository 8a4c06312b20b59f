#pragma once

#include "app/shell/connection_view.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

namespace shell {

// The part of the VPN connection the desktop shell watches and acts on: what it shows of it,
// every published change of its state, and taking the tunnel down.
class DesktopConnection : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopConnection)
public:
    using QObject::QObject;
    ~DesktopConnection() override = default;

    // None until the connection's first state is known.
    [[nodiscard]] virtual std::optional<ConnectionView> view() const = 0;
    // Takes the tunnel down.
    [[nodiscard]] virtual QCoro::Task<> disconnect() = 0;

    [[nodiscard]] std::optional<vpn::VpnStatus> status() const
    {
        const std::optional<ConnectionView> current = view();
        return current ? std::optional(current->status) : std::nullopt;
    }

signals:
    // Every change of the connection's state, including ones that keep the status.
    void changed(std::optional<shell::ConnectionView> previous, std::optional<shell::ConnectionView> next);
};

} // namespace shell
