#include "tunneld/kill_switch.h"

#include "tunneld/command_runner.h"
#include "tunneld/tunnel_error.h"

namespace tunneld {

namespace {

constexpr auto kTable = "zembrel_killswitch";

QString nft() { return QStringLiteral("nft"); }

QStringList tableArguments(const char *verb)
{
    return {QLatin1String(verb), QStringLiteral("table"), QStringLiteral("inet"), QLatin1String(kTable)};
}

// The interface name is checked when the helper starts (letters, digits, "_", "-", ".") and
// endpoint addresses are printed by QHostAddress, so nothing from a caller reaches the text raw.
QByteArray ruleset(const QString &interfaceName, const QList<ResolvedEndpoint> &endpoints)
{
    QString outbound;
    QString inbound;
    for (const ResolvedEndpoint &endpoint : endpoints) {
        const QString family =
            endpoint.address.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("ip6") : QStringLiteral("ip");
        outbound += QStringLiteral("        %1 daddr %2 udp dport %3 accept\n")
                        .arg(family, endpoint.address.toString())
                        .arg(endpoint.port);
        inbound += QStringLiteral("        %1 saddr %2 udp sport %3 accept\n")
                       .arg(family, endpoint.address.toString())
                       .arg(endpoint.port);
    }
    // Adding and deleting the table first makes the whole text one replacing transaction.
    const QString text = QStringLiteral("table inet %1\n"
                                        "delete table inet %1\n"
                                        "table inet %1 {\n"
                                        "    chain output {\n"
                                        "        type filter hook output priority 0; policy drop;\n"
                                        "        oifname \"lo\" accept\n"
                                        "        oifname \"%2\" accept\n"
                                        "%3"
                                        "    }\n"
                                        "    chain input {\n"
                                        "        type filter hook input priority 0; policy drop;\n"
                                        "        iifname \"lo\" accept\n"
                                        "        iifname \"%2\" accept\n"
                                        "%4"
                                        "    }\n"
                                        "}\n")
                             .arg(QLatin1String(kTable), interfaceName, outbound, inbound);
    return text.toUtf8();
}

} // namespace

void KillSwitch::engage(const QString &interfaceName, const QList<ResolvedEndpoint> &endpoints)
{
    runChecked(QStringLiteral("The kill switch could not block traffic outside the tunnel"), nft(),
               {QStringLiteral("-f"), QStringLiteral("-")}, ruleset(interfaceName, endpoints));
}

void KillSwitch::release()
{
    if (isEngaged()) {
        runChecked(QStringLiteral("The kill switch could not be turned off"), nft(), tableArguments("delete"));
    }
}

bool KillSwitch::isEngaged() { return runCommand(nft(), tableArguments("list")).ok(); }

} // namespace tunneld
