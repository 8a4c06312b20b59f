/*
 * Builds nftables scripts as text and feeds them to the nft command. Installing and removing share
 * the same opening lines, which clear the helper's table, so both work from any earlier state. The
 * static helpers turn addresses, interface names and endpoints into fragments from which callers
 * assemble the chains that install() wraps in a table.
 */
#include "tunneld/nft_table.h"

#include "tunneld/command_runner.h"

namespace tunneld {

namespace {

QString nft() { return QStringLiteral("nft"); }

} // namespace

// Declaring the table first makes the delete succeed whether or not it was there.
QString NftTable::removingText() const
{
    return QStringLiteral("table inet ") + m_name + QStringLiteral("\ndelete table inet ") + m_name
           + QLatin1Char('\n');
}

// The closing brace follows `chains` directly, so that text must end with a line feed, as the
// lines from rule() do.
QByteArray NftTable::replacingText(const QString &chains) const
{
    return (removingText() + QStringLiteral("table inet ") + m_name + QStringLiteral(" {\n") + chains
            + QStringLiteral("}\n"))
        .toUtf8();
}

// The arguments "-f -" make nft read the script from standard input, so no temporary file is
// needed.
void NftTable::install(const QString &what, const QString &chains) const
{
    runChecked(what, nft(), {QStringLiteral("-f"), QStringLiteral("-")}, replacingText(chains));
}

void NftTable::remove(const QString &what) const
{
    runChecked(what, nft(), {QStringLiteral("-f"), QStringLiteral("-")}, removingText().toUtf8());
}

bool NftTable::exists() const
{
    return runCommand(nft(), {QStringLiteral("list"), QStringLiteral("table"), QStringLiteral("inet"), m_name}).ok();
}

QString NftTable::family(const QHostAddress &address)
{
    return address.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("ip6") : QStringLiteral("ip");
}

// Works on a copy because clearing the zone changes the address: fe80::1%eth0 is printed as
// fe80::1.
QString NftTable::address(const QHostAddress &address)
{
    QHostAddress bare = address;
    bare.setScopeId(QString());
    return bare.toString();
}

QString NftTable::rule(const QString &body) { return QStringLiteral("        ") + body + QLatin1Char('\n'); }

QString NftTable::interface(const QString &name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

QString NftTable::endpointRules(const QList<ResolvedEndpoint> &endpoints, bool outbound)
{
    QString rules;
    for (const ResolvedEndpoint &endpoint : endpoints) {
        rules += rule(family(endpoint.address) + (outbound ? QStringLiteral(" daddr ") : QStringLiteral(" saddr "))
                      + address(endpoint.address)
                      + (outbound ? QStringLiteral(" udp dport ") : QStringLiteral(" udp sport "))
                      + QString::number(endpoint.port) + QStringLiteral(" accept"));
    }
    return rules;
}

} // namespace tunneld
