#include "tunneld/tunneld_options.h"

#include "tunneld/tunnel_protocol.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace tunneld {

namespace {

// Linux interface names: at most 15 bytes; kept to characters that are safe in every tool's
// syntax the name is written into (ip, wg, nft).
bool isInterfaceName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]{0,14}$"));
    return pattern.match(name).hasMatch();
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
    const QCommandLineOption stateDir(QStringLiteral("state-dir"), QStringLiteral("Private state folder."),
                                      QStringLiteral("DIR"), TunnelSettings{}.stateDirectory);
    const QCommandLineOption resolvConf(QStringLiteral("resolv-conf"), QStringLiteral("resolv.conf to manage."),
                                        QStringLiteral("PATH"));
    const QCommandLineOption pollMs(QStringLiteral("poll-ms"), QStringLiteral("First-handshake poll interval."),
                                    QStringLiteral("N"), QStringLiteral("50"));
    parser.addOptions({socket, group, interface, stateDir, resolvConf, pollMs});
    if (!parser.parse(arguments)) {
        return Result::failure(parser.errorText());
    }
    if (!parser.positionalArguments().isEmpty()) {
        return Result::failure(
            QStringLiteral("Unexpected argument \"%1\".").arg(parser.positionalArguments().constFirst()));
    }
    TunneldOptions options;
    options.socketPath = parser.value(socket);
    options.allowedGroup = parser.value(group);
    options.tunnel.interfaceName = parser.value(interface);
    options.tunnel.stateDirectory = parser.value(stateDir);
    options.tunnel.resolvConfPath = parser.value(resolvConf);
    if (!isInterfaceName(options.tunnel.interfaceName)) {
        return Result::failure(QStringLiteral("\"%1\" is not a usable interface name (1 to 15 letters, digits, "
                                              "\"_\", \".\" or \"-\").")
                                   .arg(options.tunnel.interfaceName));
    }
    bool isNumber = false;
    const int poll = parser.value(pollMs).toInt(&isNumber);
    if (!isNumber || poll < 1) {
        return Result::failure(QStringLiteral("--poll-ms needs a positive whole number of milliseconds."));
    }
    options.tunnel.handshakePollConnecting = std::chrono::milliseconds(poll);
    if (options.socketPath.isEmpty() || options.tunnel.stateDirectory.isEmpty()) {
        return Result::failure(QStringLiteral("--socket and --state-dir need a path."));
    }
    return Result::success(std::move(options));
}

} // namespace tunneld
