/*
 * Turns the helper's command line into one options record, or into a failure whose text names the
 * problem. The parser fills in defaults for options that are absent, then the values are checked
 * one after another and the first bad one ends the work. Nothing is opened or created here, so a
 * failure leaves nothing to undo.
 */
#include "tunneld/tunneld_options.h"

#include "tunneld/tunnel_protocol.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <optional>

namespace tunneld {

namespace {

// Linux interface names: at most 15 bytes; kept to characters that are safe in every tool's
// syntax the name is written into (ip, wg, nft).
bool isInterfaceName(const QString &name)
{
    // One leading character and up to 14 more make the limit of 15. The first may not be a dash or
    // a dot, so a name such as "-4" cannot be taken for an option by a tool that gets it as an
    // argument.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]{0,14}$"));
    return pattern.match(name).hasMatch();
}

// Empty text, "50ms", "1.5" and numbers too large for an int fail the conversion; "0" and "-5"
// convert but are refused by the comparison.
std::optional<int> positiveNumber(const QString &text)
{
    bool isNumber = false;
    const int number = text.toInt(&isNumber);
    return isNumber && number > 0 ? std::optional<int>(number) : std::nullopt;
}

} // namespace

engine::ParseResult<TunneldOptions> parseTunneldOptions(const QStringList &arguments)
{
    using Result = engine::ParseResult<TunneldOptions>;
    QCommandLineParser parser;
    const QCommandLineOption socket(QStringLiteral("socket"), QStringLiteral("Control socket."), QStringLiteral("PATH"),
                                    QLatin1String(protocol::kDefaultSocketPath));
    const QCommandLineOption group(QStringLiteral("group"), QStringLiteral("Group allowed besides root."),
                                   QStringLiteral("NAME"), QLatin1String(kDefaultAllowedGroup));
    const QCommandLineOption interface(QStringLiteral("interface"), QStringLiteral("WireGuard interface."),
                                       QStringLiteral("NAME"), QLatin1String(kDefaultInterfaceName));
    // Taken from a fresh TunnelSettings, so the default path is written down in one place only.
    const QCommandLineOption stateDir(QStringLiteral("state-dir"), QStringLiteral("Private state folder."),
                                      QStringLiteral("DIR"), TunnelSettings{}.stateDirectory);
    // Has no default, so the path stays empty unless the option is given.
    const QCommandLineOption resolvConf(QStringLiteral("resolv-conf"), QStringLiteral("resolv.conf to manage."),
                                        QStringLiteral("PATH"));
    const QCommandLineOption pollMs(QStringLiteral("poll-ms"), QStringLiteral("First-handshake poll interval."),
                                    QStringLiteral("N"), QStringLiteral("50"));
    const QCommandLineOption idleTimeoutMs(QStringLiteral("idle-timeout-ms"),
                                           QStringLiteral("How long a silent connection stays open."),
                                           QStringLiteral("N"), QString::number(ControlLimits{}.idleTimeout.count()));
    parser.addOptions({socket, group, interface, stateDir, resolvConf, pollMs, idleTimeoutMs});
    // parse() reports an unknown option or a missing value by returning false, where process()
    // would end the program itself; the caller decides what to do with the text.
    if (!parser.parse(arguments)) {
        return Result::failure(parser.errorText());
    }
    if (!parser.positionalArguments().isEmpty()) {
        return Result::failure(
            QStringLiteral("Unexpected argument \"%1\".").arg(parser.positionalArguments().constFirst()));
    }
    // value() returns the default for an absent option and the last value for a repeated one.
    TunneldOptions options;
    options.socketPath = parser.value(socket);
    options.allowedGroup = parser.value(group);
    options.tunnel.interfaceName = parser.value(interface);
    options.tunnel.stateDirectory = parser.value(stateDir);
    options.tunnel.resolvConfPath = parser.value(resolvConf);
    // Runs before the name is handed on to become part of commands and paths; an empty name fails
    // too, as the pattern needs at least one character.
    if (!isInterfaceName(options.tunnel.interfaceName)) {
        return Result::failure(QStringLiteral("\"%1\" is not a usable interface name (1 to 15 letters, digits, "
                                              "\"_\", \".\" or \"-\").")
                                   .arg(options.tunnel.interfaceName));
    }
    const std::optional<int> poll = positiveNumber(parser.value(pollMs));
    if (!poll) {
        return Result::failure(QStringLiteral("--poll-ms needs a positive whole number of milliseconds."));
    }
    options.tunnel.handshakePollConnecting = std::chrono::milliseconds(*poll);
    const std::optional<int> idleTimeout = positiveNumber(parser.value(idleTimeoutMs));
    if (!idleTimeout) {
        return Result::failure(QStringLiteral("--idle-timeout-ms needs a positive whole number of milliseconds."));
    }
    options.limits.idleTimeout = std::chrono::milliseconds(*idleTimeout);
    // Defaults cover only absent options: "--socket=" sets an empty path explicitly and is caught
    // here.
    if (options.socketPath.isEmpty() || options.tunnel.stateDirectory.isEmpty()) {
        return Result::failure(QStringLiteral("--socket and --state-dir need a path."));
    }
    return Result::success(std::move(options));
}

} // namespace tunneld
