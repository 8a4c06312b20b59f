#pragma once

#include "tunneld/control_limits.h"
#include "tunneld/tunnel_controller.h"

#include "engine/parse_result.h"

#include <QString>
#include <QStringList>

namespace tunneld {

inline constexpr auto kDefaultAllowedGroup = "zembrel";

struct TunneldOptions {
    QString socketPath;
    QString allowedGroup = QLatin1String(kDefaultAllowedGroup);
    TunnelSettings tunnel;
    ControlLimits limits;
};

// Reads the helper's command line (the program name first):
//   --socket PATH        the control socket (default /run/zembrel-tunneld/tunneld.sock)
//   --group NAME         the group whose members may drive the tunnel besides root (default zembrel)
//   --interface NAME     the WireGuard interface (default zembrel0)
//   --state-dir DIR      private state folder, kept across restarts (default /var/lib/zembrel-tunneld)
//   --resolv-conf PATH   manage DNS by rewriting this file (default: systemd-resolved when it
//                        runs, else /etc/resolv.conf)
//   --poll-ms N          how often to look for the first handshake (default 50)
//   --idle-timeout-ms N  how long a connection may stay silent before it is closed, unless it
//                        holds the tunnel (default 60000)
[[nodiscard]] engine::ParseResult<TunneldOptions> parseTunneldOptions(const QStringList &arguments);

} // namespace tunneld
