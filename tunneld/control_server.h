#pragma once

#include "tunneld/control_limits.h"
#include "tunneld/control_listener.h"
#include "tunneld/tunnel_service.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

#include <sys/types.h>

namespace tunneld {

// The helper's Unix socket. Every caller is checked by its peer credentials before it may say
// anything: root and members of the allowed group drive the tunnel, everyone else gets one
// refusal line and is disconnected, and so is a caller over the limits (ControlLimits).
class ControlServer final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ControlServer)
public:
    ControlServer(TunnelService &tunnel, std::optional<gid_t> allowedGroup, ControlLimits limits,
                  QObject *parent = nullptr);

    // Listens on `path`, replacing a stale socket file; the file is open to root and the
    // allowed group only. False with the reason in `error`.
    bool listen(const QString &path, QString *error);

private:
    void accept(int descriptor);
    [[nodiscard]] bool hasRoomFor(uid_t caller, int descriptor) const;

    TunnelService &m_tunnel;
    std::optional<gid_t> m_allowedGroup;
    ControlLimits m_limits;
    ControlListener m_listener;
    QHash<QObject *, uid_t> m_clients;
};

} // namespace tunneld
