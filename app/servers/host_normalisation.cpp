#include "app/servers/host_normalisation.h"

#include <QHostAddress>
#include <QUrl>

namespace servers {

namespace {

bool isIpv6Literal(const QString &text)
{
    const QHostAddress address(text);
    return address.protocol() == QAbstractSocket::IPv6Protocol;
}

} // namespace

QString normaliseHost(const QString &address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty()) {
        return QString();
    }
    const QString withScheme = trimmed.contains(QLatin1String("://")) ? trimmed : QStringLiteral("https://") + trimmed;
    const QUrl url(withScheme);
    const QString host = url.isValid() && !url.host().isEmpty() ? url.host() : trimmed;
    // Cutting at the first ":" strips a port; an IPv6 literal (which QUrl returns without
    // its brackets) is made of colons and must not be cut.
    if (host.contains(QLatin1Char(':')) && !host.contains(QLatin1Char(']')) && !isIpv6Literal(host)) {
        return host.section(QLatin1Char(':'), 0, 0);
    }
    return host;
}

} // namespace servers
