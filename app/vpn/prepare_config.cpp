#include "app/vpn/prepare_config.h"

#include <QRegularExpression>
#include <QStringList>

#include <optional>

namespace vpn {

namespace {

// A line as the tunnel reads it: without its comment ("#" to the end), trimmed. The rules below
// look at this, so a comment can neither hide a section header nor swallow the added routes.
QString settingOf(const QString &line)
{
    const qsizetype comment = line.indexOf(QLatin1Char('#'));
    return (comment < 0 ? line : line.left(comment)).trimmed();
}

// The lower-case name of the section a header opens, white space inside the brackets ignored;
// nothing for a line that is no header.
std::optional<QString> sectionOf(const QString &setting)
{
    if (!setting.startsWith(QLatin1Char('[')) || !setting.endsWith(QLatin1Char(']'))) {
        return std::nullopt;
    }
    return setting.mid(1, setting.size() - 2).trimmed().toLower();
}

// What follows the first "=", trimmed; "" without one.
QString valueOf(const QString &trimmedLine)
{
    const qsizetype equals = trimmedLine.indexOf(QLatin1Char('='));
    return equals < 0 ? QString() : trimmedLine.mid(equals + 1).trimmed();
}

QString allRoutesLine(const QString &value)
{
    QStringList routes;
    for (const QString &piece : value.split(QLatin1Char(','))) {
        const QString route = piece.trimmed();
        if (!route.isEmpty() && !routes.contains(route)) {
            routes.append(route);
        }
    }
    for (const QLatin1String everything : {QLatin1String("0.0.0.0/0"), QLatin1String("::/0")}) {
        if (!routes.contains(everything)) {
            routes.append(everything);
        }
    }
    return QStringLiteral("AllowedIPs = ") + routes.join(QStringLiteral(", "));
}

} // namespace

QString prepareConfig(const QString &config)
{
    QString text = config;
    // Carriage returns right before a line feed all go: removing one pair at a time would turn
    // "\r\r\n" into a new pair, and a second pass would change the text again.
    static const QRegularExpression lineEnd(QStringLiteral("\r+\n"));
    text.replace(lineEnd, QStringLiteral("\n"));
    text = text.trimmed();
    if (text.isEmpty()) {
        return config;
    }

    QStringList output;
    bool inInterface = false;
    bool inPeer = false;
    bool dnsPending = false; // an [Interface] section is open and has no DNS line yet
    bool dnsDone = false;    // a DNS line was written; never cleared
    const auto flushPendingDns = [&] {
        if (dnsPending && !dnsDone) {
            output.append(QLatin1String(kDefaultDnsLine));
            dnsDone = true;
        }
    };

    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = settingOf(line);
        const QString key = trimmed.toLower();
        const std::optional<QString> section = sectionOf(trimmed);
        if (section == QLatin1String("interface")) {
            flushPendingDns();
            output.append(line);
            inInterface = true;
            dnsPending = true;
            inPeer = false;
        } else if (section == QLatin1String("peer")) {
            flushPendingDns();
            output.append(line);
            inPeer = true;
            inInterface = false;
            dnsPending = false;
        } else if (section) {
            flushPendingDns();
            output.append(line);
            inInterface = false;
            inPeer = false;
            dnsPending = false;
        } else if (inInterface && key.startsWith(QLatin1String("dns"))) {
            output.append(valueOf(trimmed).isEmpty() ? QString::fromLatin1(kDefaultDnsLine) : line);
            dnsPending = false;
            dnsDone = true;
        } else if (inPeer && key.startsWith(QLatin1String("allowedips"))) {
            output.append(allRoutesLine(valueOf(trimmed)));
        } else {
            output.append(line);
        }
    }
    flushPendingDns();
    return output.join(QLatin1Char('\n'));
}

} // namespace vpn
