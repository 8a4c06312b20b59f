/*
 * Decides from two successive views of the connection whether the desktop shows a notification,
 * and in what words. No state is kept between calls. changeCausedByUser comes first, since its
 * answer is an argument of notificationFor, and both judge the change by the same small tests, so
 * they agree on what a reconnect and an ending are.
 */
#include "app/shell/connection_notifications.h"

#include "app/ui/error_notice_text.h"

namespace shell {

namespace {

bool isOver(const ConnectionView &view)
{
    return view.status == vpn::VpnStatus::disconnected || view.status == vpn::VpnStatus::error;
}

bool isBeingBroughtBack(const std::optional<ConnectionView> &view)
{
    return view && view->isReconnecting && view->countsAsConnected();
}

bool isUp(const std::optional<ConnectionView> &view) { return view && view->status == vpn::VpnStatus::connected; }

// A failure that this change brought: a message that was not there before.
std::optional<QString> freshFailure(const std::optional<ConnectionView> &previous, const ConnectionView &next)
{
    // An unchanged message belongs to a failure already there. With no previous view, a non-empty
    // message counts as new.
    if (!next.errorMessage || next.errorMessage->isEmpty()
        || (previous && previous->errorMessage == next.errorMessage)) {
        return std::nullopt;
    }
    return ui::cleanErrorText(*next.errorMessage);
}

// Empty without a known location, so the title reads whole either way: "Connected to Paris" or
// "Connected".
QString towards(const ConnectionView &view, const QString &prefix)
{
    return view.location ? prefix + *view.location : QString();
}

} // namespace

bool changeCausedByUser(const std::optional<ConnectionView> &previous, const ConnectionView &next)
{
    if (isBeingBroughtBack(next)) {
        return false;
    }
    // Connected to error with a new message gives false; connected to disconnected without one
    // gives true.
    if (isOver(next)) {
        return !freshFailure(previous, next);
    }
    // Connecting, moving and coming back up are asked for, or are the end of a reconnect.
    return !isBeingBroughtBack(previous);
}

std::optional<DesktopNotification> notificationFor(const std::optional<ConnectionView> &previous,
                                                   const ConnectionView &next, bool windowInFront, bool causedByUser)
{
    if (causedByUser && windowInFront) {
        return std::nullopt;
    }
    const QString ended = QStringLiteral("The VPN connection has ended.");
    // A change from connecting to connecting within the reconnect fails isUp(previous), so it does
    // not announce the loss again.
    if (isUp(previous) && isBeingBroughtBack(next)) {
        return DesktopNotification{.title = QStringLiteral("Connection lost — reconnecting…"),
                                   .message = QStringLiteral("Zembrel VPN is bringing the connection back")
                                              + towards(next, QStringLiteral(" to ")) + QLatin1Char('.')};
    }
    if (isUp(next)) {
        if (isBeingBroughtBack(previous)) {
            return DesktopNotification{.title =
                                           QStringLiteral("Connected again") + towards(next, QStringLiteral(" to ")),
                                       .message = QStringLiteral("Your connection is protected again.")};
        }
        // A connection the person started from elsewhere (the command line, auto-connect at login).
        if (causedByUser && previous && previous->status == vpn::VpnStatus::connecting) {
            return DesktopNotification{.title = QStringLiteral("Connected") + towards(next, QStringLiteral(" to ")),
                                       .message = QStringLiteral("Your connection is protected.")};
        }
        return std::nullopt;
    }
    // An attempt that was never up, such as a first connecting that turns into error, ends without
    // a notification.
    if (!isOver(next) || (!isUp(previous) && !isBeingBroughtBack(previous))) {
        return std::nullopt;
    }
    if (causedByUser) {
        return DesktopNotification{.title = QStringLiteral("Disconnected"), .message = ended};
    }
    // By changeCausedByUser's rule, an ending the person did not cause carries a new failure; the
    // fallback text serves a caller that sets the flag otherwise.
    return DesktopNotification{.title = isBeingBroughtBack(previous) ? QStringLiteral("Could not reconnect")
                                                                     : QStringLiteral("Connection lost"),
                               .message = freshFailure(previous, next).value_or(ended)};
}

} // namespace shell
