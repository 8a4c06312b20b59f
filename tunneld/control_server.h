#pragma once

#include "tunneld/tunnel_controller.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <optional>

#include <sys/types.h>

namespace tunneld {

// The helper's Unix socket. Every caller is checked by its peer credentials before it may say
// anything: root and members of the allowed group drive the tunnel, everyone else gets one
// refusal line and is disconnected. Requests are handled one at a time, in order.
class ControlServer final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ControlServer)
public:
    ControlServer(TunnelController &tunnel, std::optional<gid_t> allowedGroup, QObject *parent = nullptr);

    // Listens on `path`, replacing a stale socket file. False with the reason in `error`.
    bool listen(const QString &path, QString *error);

private:
    void accept();

    TunnelController &m_tunnel;
    std::optional<gid_t> m_allowedGroup;
    QLocalServer m_server;
};

} // namespace tunneld
