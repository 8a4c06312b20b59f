#pragma once

#include "app/shell/connection_view.h"

#include <QString>

#include <optional>

namespace shell {

// One desktop notification.
struct DesktopNotification {
    QString title;
    QString message;

    friend bool operator==(const DesktopNotification &, const DesktopNotification &) = default;
};

// Whether the person brought about the change from `previous` to `next` themselves. The
// connection never records who acted, so this reads it from the change: a connection that
// ends without a new failure was ended on purpose (the power button, the command line, sign-out,
// quitting), while a drop, a reconnect and a reconnect that gives up are the connection's own
// doing.
[[nodiscard]] bool changeCausedByUser(const std::optional<ConnectionView> &previous, const ConnectionView &next);

// What the desktop tells the person about a change of the connection, if anything: a
// connection that drops ("Connection lost — reconnecting…", or that it ended and why), a
// reconnect that gives up, and a connection that is back ("Connected again to Paris"), whatever
// the window shows; and the person's own connects and disconnects ("Connected to Paris",
// "Disconnected"), which matter only when they did it elsewhere (the command line, the tray,
// auto-connect at login): nothing for those while the window is in front.
[[nodiscard]] std::optional<DesktopNotification> notificationFor(const std::optional<ConnectionView> &previous,
                                                                 const ConnectionView &next, bool windowInFront,
                                                                 bool causedByUser);

} // namespace shell
