/*
 * Derives the home screen's texts from the connection snapshot and the servers' home state,
 * keeping no state of its own. The current server's address links the two: search looks it up in
 * the location lists, and the IP line uses the machine it finds, the pill the location.
 * announcementFor instead compares two snapshots, so that a change is announced and a lasting
 * condition is not repeated.
 */
#include "app/vpn/home_screen_rules.h"

#include "app/ui/error_notice_text.h"

#include <algorithm>

namespace vpn::home {

namespace {

bool machineMatches(const servers::VpsServer &machine, const QString &address)
{
    if (machine.domain == address || machine.ip == address) {
        return true;
    }
    // An address may carry more than the name, as in "a.example.net:443". An empty domain or ip is
    // skipped because contains("") is true and would match any address.
    return (!machine.domain.isEmpty() && address.contains(machine.domain))
           || (!machine.ip.isEmpty() && address.contains(machine.ip));
}

struct Found {
    servers::Server location;
    servers::VpsServer machine;
};

std::optional<Found> search(const servers::HomeState &home, const QString &address)
{
    // A machine with an empty domain or ip would equal an empty address.
    if (address.isEmpty()) {
        return std::nullopt;
    }
    // The first match wins, so a machine in both lists is reported with its dedicated location.
    for (const QList<servers::Server> *list : {&home.dedicatedServers, &home.servers}) {
        for (const servers::Server &location : *list) {
            for (const servers::SubServer &node : location.subServers) {
                for (const servers::VpsServer &machine : node.vpsGroup.vpsServers) {
                    if (machineMatches(machine, address)) {
                        return Found{location, machine};
                    }
                }
            }
        }
    }
    return std::nullopt;
}

bool isUnknownIp(const std::optional<QString> &ip)
{
    return !ip || ip->isEmpty() || *ip == QLatin1String("0.0.0.0") || *ip == QLatin1String("Unknown");
}

} // namespace

std::optional<servers::Server> locationHoldingAddress(const servers::HomeState &home, const QString &address)
{
    const std::optional<Found> found = search(home, address);
    return found ? std::optional(found->location) : std::nullopt;
}

std::optional<servers::VpsServer> machineAtAddress(const servers::HomeState &home, const QString &address)
{
    const std::optional<Found> found = search(home, address);
    return found ? std::optional(found->machine) : std::nullopt;
}

std::optional<QString> ipLine(const ConnectionSnapshot &state, const servers::HomeState &home, bool hasInternet)
{
    const QString prefix = QStringLiteral("Your IP: ");
    // While connected, the listed address of the machine goes before currentIp, and hasInternet is
    // not consulted.
    if (state.status == VpnStatus::connected) {
        const std::optional<servers::VpsServer> machine =
            machineAtAddress(home, state.currentServer.value_or(QString()));
        if (machine && !machine->ip.isEmpty()) {
            return prefix + machine->ip;
        }
        return prefix + state.currentIp.value_or(QStringLiteral("Unknown"));
    }
    if (!hasInternet) {
        return std::nullopt;
    }
    return prefix + (isUnknownIp(state.currentIp) ? QStringLiteral("Fetching IP...") : *state.currentIp);
}

QString elapsedText(std::chrono::milliseconds elapsed)
{
    // Whole seconds, cut and not rounded: 3725999 ms gives 3725 and "01:02:05".
    const qint64 seconds = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

LocationPill locationPill(const std::optional<ConnectionSnapshot> &state, const servers::HomeState &home)
{
    using Kind = LocationPill::Kind;
    // The order decides: loading hides an error, and an error hides the selection.
    if (home.isLoading) {
        return {Kind::Loading, {}, {}};
    }
    if (home.error) {
        return {Kind::Error, QStringLiteral("Error: ") + *home.error, {}};
    }
    if (home.isFastestSelected) {
        return {Kind::Fastest, QStringLiteral("Fastest Location"), {}};
    }
    std::optional<servers::Server> location;
    // A connection that is active or being prepared shows its own location, not the selected one.
    // If its address is in no list, the pill says "Select Location" rather than falling back to
    // the selection.
    if (state && (isActive(state->status) || state->isGettingConfig)) {
        location = locationHoldingAddress(home, state->currentServer.value_or(QString()));
    } else if (const std::optional<servers::Server> selected = home.selectedServer()) {
        location = selected;
    } else if (!home.servers.isEmpty()) {
        location = home.servers.constFirst();
    }
    if (!location) {
        return {Kind::NoLocation, QStringLiteral("Select Location"), {}};
    }
    return {Kind::Location, location->name, location->image};
}

QString statusLine(const QString &statusText, bool connecting, int dots)
{
    // Three dots turn "Connecting" into "Connecting..."; a negative count adds none.
    return connecting ? statusText + QString(std::max(dots, 0), QLatin1Char('.')) : statusText;
}

// Gives at most one text per change; the first test that holds wins.
std::optional<QString> announcementFor(const std::optional<ConnectionSnapshot> &before,
                                       const std::optional<ConnectionSnapshot> &after)
{
    if (!after) {
        return std::nullopt;
    }
    const std::optional<VpnStatus> was = before ? std::optional<VpnStatus>(before->status) : std::nullopt;
    const QString failure = ui::cleanErrorText(after->errorMessage.value_or(QString()));
    const QString earlierFailure = before ? ui::cleanErrorText(before->errorMessage.value_or(QString())) : QString();
    // The cleaned texts are compared, so a failure that stays in the state is not announced again.
    if (!failure.isEmpty() && failure != earlierFailure) {
        return QStringLiteral("Connection failed: ") + failure;
    }
    if (after->isReconnecting && !(before && before->isReconnecting)) {
        return QStringLiteral("Connection lost. Reconnecting");
    }
    // A tunnel that drops with blocking on is announced as blocked, as this comes before the
    // "Disconnected" test.
    const bool blocked = after->isBlocking && after->status != VpnStatus::connected;
    const bool wasBlocked = before && before->isBlocking && before->status != VpnStatus::connected;
    if (blocked && !wasBlocked) {
        return QStringLiteral("Blocked by the kill switch: not connected");
    }
    // `was` is empty without an earlier snapshot, so a first snapshot that is already connected is
    // announced; a first disconnected one is not.
    if (after->status == VpnStatus::connected && was != VpnStatus::connected) {
        return QStringLiteral("Connected");
    }
    if (was == VpnStatus::connected && after->status == VpnStatus::disconnected) {
        return QStringLiteral("Disconnected");
    }
    return std::nullopt;
}

} // namespace vpn::home
