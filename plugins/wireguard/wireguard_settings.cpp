/*
 * Turns command-line options into WireGuardSettings and translates back-ends to and from their
 * names. The arguments are walked once, stopping at the first error, and the back-end is settled
 * only after the walk, so the order of the options does not decide whether they fit together.
 * Names are matched and listed through wireGuardBackendName, which keeps the parser and its
 * messages on the same spelling. The outcome can depend on the machine: when no back-end is named,
 * the platform or an existing socket file decides.
 */
#include "plugins/wireguard/wireguard_settings.h"

#include "tunneld/tunnel_protocol.h"

#include <QFileInfo>

#include <array>
#include <optional>
#include <utility>

namespace plugins {

namespace {

// Drives both the name lookup and the list shown in messages. A new back-end must be added here
// and to wireGuardBackendName, or it cannot be chosen by name.
constexpr std::array<WireGuardBackend, 3> kBackends{WireGuardBackend::unavailable, WireGuardBackend::simulated,
                                                    WireGuardBackend::system};

#ifdef Q_OS_LINUX
// A constant instead of an #ifdef at the point of use, so the selection code below is compiled on
// each platform.
constexpr bool kHelperRunsThisPlatformsTunnel = true;
#else
constexpr bool kHelperRunsThisPlatformsTunnel = false;
#endif

// Options that end in "=" are matched as prefixes, and their value starts right behind. This one
// has no "=" and is itself a prefix of all the others, so the order of the tests in
// parseWireGuardArguments matters.
constexpr auto kBackendOption = "--tunnel";
constexpr auto kDelayOption = "--tunnel-delay-ms=";
constexpr auto kRefuseOption = "--tunnel-refuse-permission";
constexpr auto kSocketOption = "--tunnel-socket=";
constexpr auto kDyingServersOption = "--tunnel-dying-servers=";
constexpr auto kDyingAfterOption = "--tunnel-dying-after-ms=";

// Gives the names quoted and in the order of kBackends: "unavailable", "simulated", "system".
QString knownNames()
{
    QStringList names;
    for (const WireGuardBackend backend : kBackends) {
        names.append(QStringLiteral("\"%1\"").arg(wireGuardBackendName(backend)));
    }
    return names.join(QStringLiteral(", "));
}

// A whole number of milliseconds, 0 or more; none for anything else.
std::optional<std::chrono::milliseconds> millisecondsOf(const QString &value)
{
    bool isNumber = false;
    // toInt clears isNumber for empty text, for "1.5" and for a number too large for int, such as
    // "2147483648". "-5" converts and is refused by the sign test; "0" passes and means no wait.
    const int milliseconds = value.toInt(&isNumber);
    if (!isNumber || milliseconds < 0) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(milliseconds);
}

} // namespace

QString wireGuardBackendName(WireGuardBackend backend)
{
    switch (backend) {
    case WireGuardBackend::simulated:
        return QStringLiteral("simulated");
    case WireGuardBackend::system:
        return QStringLiteral("system");
    case WireGuardBackend::unavailable:
        // Shares the return below the switch, so a value outside the enumerators is also called
        // "unavailable".
        break;
    }
    return QStringLiteral("unavailable");
}

engine::ParseResult<WireGuardBackend> parseWireGuardBackend(const QString &name)
{
    // Trimmed once, so that " Simulated " matches and the error message shows the name without its
    // spaces.
    const QString wanted = name.trimmed();
    for (const WireGuardBackend backend : kBackends) {
        if (wanted.compare(wireGuardBackendName(backend), Qt::CaseInsensitive) == 0) {
            return engine::ParseResult<WireGuardBackend>::success(backend);
        }
    }
    // No known name is empty, so empty text always gets here; it has its own message because there
    // is no name to quote.
    if (wanted.isEmpty()) {
        return engine::ParseResult<WireGuardBackend>::failure(
            QStringLiteral("No tunnel back-end was named; the known back-ends are %1.").arg(knownNames()));
    }
    // Both texts go into one arg() call, which fills the places in a single pass. With chained
    // calls, a "%2" typed by the user would be taken for the second place.
    return engine::ParseResult<WireGuardBackend>::failure(
        QStringLiteral("Unknown tunnel back-end \"%1\"; the known back-ends are %2.").arg(wanted, knownNames()));
}

engine::ParseResult<WireGuardSettings> parseWireGuardArguments(const QStringList &arguments)
{
    using Result = engine::ParseResult<WireGuardSettings>;
    WireGuardSettings settings;
    // Set before the loop, so the socket check at the end has a path to look at even without
    // --tunnel-socket.
    settings.helperSocketPath = QLatin1String(tunneld::protocol::kDefaultSocketPath);
    // Stays empty until --tunnel=NAME is seen, which keeps "not named" apart from an explicit
    // "unavailable".
    std::optional<WireGuardBackend> named;
    bool simulatedOnlyOption = false;
    for (const QString &argument : arguments) {
        // The value must be joined with "="; the next argument is never taken as the name. This
        // test stands before the catch-all prefix test at the end of the chain, which would
        // otherwise answer with the less helpful "Unknown tunnel option".
        if (argument == QLatin1String(kBackendOption)) {
            return Result::failure(
                QStringLiteral("%1 needs a back-end name, as in %1=simulated.").arg(QLatin1String(kBackendOption)));
        }
        // The "=" is part of the test because "--tunnel" alone also begins "--tunnel-socket=" and
        // the rest.
        if (argument.startsWith(QLatin1String(kBackendOption) + QLatin1Char('='))) {
            const engine::ParseResult<WireGuardBackend> backend =
                parseWireGuardBackend(argument.mid(qsizetype(qstrlen(kBackendOption)) + 1));
            if (!backend.ok()) {
                return Result::failure(backend.error);
            }
            // A later --tunnel=NAME replaces an earlier one, but an unknown name fails at once,
            // even if a good one follows.
            named = *backend.value;
        } else if (argument.startsWith(QLatin1String(kSocketOption))) {
            settings.helperSocketPath = argument.mid(qsizetype(qstrlen(kSocketOption)));
            if (settings.helperSocketPath.isEmpty()) {
                return Result::failure(QStringLiteral("--tunnel-socket needs the path of the tunnel helper's socket."));
            }
        } else if (argument.startsWith(QLatin1String(kDelayOption))) {
            const QString value = argument.mid(qsizetype(qstrlen(kDelayOption)));
            const std::optional<std::chrono::milliseconds> delay = millisecondsOf(value);
            if (!delay) {
                return Result::failure(
                    QStringLiteral("--tunnel-delay-ms needs a whole number of milliseconds, not \"%1\".").arg(value));
            }
            // One value sets all three stage delays, so --tunnel-delay-ms=0 removes every wait
            // between stages.
            settings.simulated.preparingDelay = *delay;
            settings.simulated.connectingDelay = *delay;
            settings.simulated.disconnectingDelay = *delay;
            simulatedOnlyOption = true;
        } else if (argument.startsWith(QLatin1String(kDyingServersOption))) {
            // Empty parts are dropped: "a,,b" gives two servers, while "," gives none and is
            // refused below.
            settings.simulated.dyingServers =
                argument.mid(qsizetype(qstrlen(kDyingServersOption))).split(QLatin1Char(','), Qt::SkipEmptyParts);
            if (settings.simulated.dyingServers.isEmpty()) {
                return Result::failure(QStringLiteral("--tunnel-dying-servers needs server addresses, separated by "
                                                      "commas."));
            }
            simulatedOnlyOption = true;
        } else if (argument.startsWith(QLatin1String(kDyingAfterOption))) {
            const QString value = argument.mid(qsizetype(qstrlen(kDyingAfterOption)));
            const std::optional<std::chrono::milliseconds> after = millisecondsOf(value);
            if (!after) {
                return Result::failure(
                    QStringLiteral("--tunnel-dying-after-ms needs a whole number of milliseconds, not \"%1\".")
                        .arg(value));
            }
            settings.simulated.dyingAfter = *after;
            simulatedOnlyOption = true;
        } else if (argument == QLatin1String(kRefuseOption)) {
            // The flag is compared whole, so "--tunnel-refuse-permission=1" falls through to the
            // unknown-option error. That last branch matches anything that begins with "--tunnel"
            // and has to stay last.
            settings.simulated.refusePermission = true;
            simulatedOnlyOption = true;
        } else if (argument.startsWith(QLatin1String(kBackendOption))) {
            // A mistyped tunnel option must not leave the user with a tunnel they did not ask for.
            return Result::failure(QStringLiteral("Unknown tunnel option \"%1\"; the tunnel options are %2=NAME, "
                                                  "--tunnel-socket=PATH, --tunnel-delay-ms=N, %3, "
                                                  "--tunnel-dying-servers=A,B and --tunnel-dying-after-ms=N.")
                                       .arg(argument, QLatin1String(kBackendOption), QLatin1String(kRefuseOption)));
        }
    }
    // Never a stand-in: on Linux the real tunnel is always the helper's, and a helper that is not
    // running is reported by "start" with how to start it (and found once it runs). Elsewhere
    // the helper's tunnel only where its socket is there.
    const bool helperTunnel = kHelperRunsThisPlatformsTunnel || QFileInfo::exists(settings.helperSocketPath);
    // A named back-end always wins; the platform and the socket count only when none was named.
    settings.backend = named.value_or(helperTunnel ? WireGuardBackend::system : WireGuardBackend::unavailable);
    // Checked after the loop because --tunnel=simulated may come after the options that need it. A
    // lone --tunnel-delay-ms=0 is refused, since the simulated tunnel is never chosen by default.
    // --tunnel-socket does not set the flag and is accepted with any back-end.
    if (simulatedOnlyOption && settings.backend != WireGuardBackend::simulated) {
        return Result::failure(QStringLiteral("--tunnel-delay-ms, %1, --tunnel-dying-servers and "
                                              "--tunnel-dying-after-ms apply only with %2=simulated.")
                                   .arg(QLatin1String(kRefuseOption), QLatin1String(kBackendOption)));
    }
    return Result::success(settings);
}

} // namespace plugins
