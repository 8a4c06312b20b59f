/*
 * Turns the client's JSON answers into plain text for the terminal: a label and value per row for
 * the status, a row per entry for the lists. Missing or mistyped fields do not fail; they fall
 * back to Qt's defaults, which show up as "-", "off", "no" or an empty value.
 */
#include "cli/answer_text.h"

#include <QJsonArray>

namespace cli {

namespace {

// "Auto-connect:" is 13 characters long, so 14 leaves one space before its value; a longer label
// needs a larger width here.
constexpr int kLabelWidth = 14;

QString line(const QString &label, const QString &value)
{
    // leftJustified pads but does not cut, so a label over the width stays whole and only loses
    // the alignment.
    return (label + QLatin1Char(':')).leftJustified(kLabelWidth) + value + QLatin1Char('\n');
}

QString onOff(const QJsonValue &value) { return value.toBool() ? QStringLiteral("on") : QStringLiteral("off"); }

QString latencyText(const QJsonValue &milliseconds)
{
    // Null, a missing key or text means no measurement and gives "-", which keeps it apart from a
    // real 0; the number 42 gives "42 ms".
    return milliseconds.isDouble() ? QStringLiteral("%1 ms").arg(milliseconds.toInt()) : QStringLiteral("-");
}

} // namespace

QString statusText(const QJsonObject &status)
{
    QString text = line(QStringLiteral("Status"), status.value(QStringLiteral("status")).toString());
    QString location = status.value(QStringLiteral("location")).toString();
    // A node named like its location is left out, so the name is not shown twice: "Germany" with
    // node "Berlin 2" reads "Germany, Berlin 2".
    if (const QString node = status.value(QStringLiteral("node")).toString(); !node.isEmpty() && node != location) {
        location += QStringLiteral(", ") + node;
    }
    // Comes after the node is added, so the mark ends the row: "Germany, Berlin 2 (fastest)". With
    // no location yet, the word stands alone.
    if (status.value(QStringLiteral("fastest")).toBool()) {
        location = location.isEmpty() ? QStringLiteral("fastest") : location + QStringLiteral(" (fastest)");
    }
    text += line(QStringLiteral("Location"), location.isEmpty() ? QStringLiteral("-") : location);
    // These rows stay when empty, as "-", so the layout is the same while disconnected.
    for (const auto &[label, key] : {std::pair{"Machine", "machine"}, std::pair{"Exit IP", "exitIp"}}) {
        const QString value = status.value(QLatin1String(key)).toString();
        text += line(QLatin1String(label), value.isEmpty() ? QStringLiteral("-") : value);
    }
    text += line(QStringLiteral("Elapsed"), status.value(QStringLiteral("elapsed")).toString());
    text += line(QStringLiteral("Kill switch"), onOff(status.value(QStringLiteral("killSwitch"))));
    text += line(QStringLiteral("Auto-connect"), onOff(status.value(QStringLiteral("autoConnect"))));
    const QString email = status.value(QStringLiteral("email")).toString();
    // A signed-in account whose e-mail is not known still reads "yes", not an empty value.
    text += line(QStringLiteral("Signed in"), status.value(QStringLiteral("signedIn")).toBool()
                                                  ? (email.isEmpty() ? QStringLiteral("yes") : email)
                                                  : QStringLiteral("no"));
    if (const QString error = status.value(QStringLiteral("error")).toString(); !error.isEmpty()) {
        text += line(QStringLiteral("Last error"), error);
    }
    return text;
}

QString locationsText(const QJsonObject &answer)
{
    QString text;
    for (const QJsonValue &entry : answer.value(QStringLiteral("locations")).toArray()) {
        const QJsonObject location = entry.toObject();
        // A favourite with id 12 and 42 ms reads "* Germany  [12]  42 ms"; a blank takes the
        // star's place otherwise, so the names line up.
        text +=
            QStringLiteral("%1 %2  [%3]  %4%5\n")
                .arg(location.value(QStringLiteral("favourite")).toBool() ? QLatin1Char('*') : QLatin1Char(' '))
                .arg(location.value(QStringLiteral("name")).toString())
                .arg(location.value(QStringLiteral("id")).toInteger())
                .arg(latencyText(location.value(QStringLiteral("latencyMs"))),
                     location.value(QStringLiteral("dedicated")).toBool() ? QStringLiteral("  dedicated") : QString());
        for (const QJsonValue &node : location.value(QStringLiteral("nodes")).toArray()) {
            text += QStringLiteral("    %1  %2\n")
                        .arg(node.toObject().value(QStringLiteral("name")).toString(),
                             latencyText(node.toObject().value(QStringLiteral("latencyMs"))));
        }
    }
    return text.isEmpty() ? QStringLiteral("No locations.\n") : text;
}

QString devicesText(const QJsonObject &answer)
{
    QString text;
    for (const QJsonValue &entry : answer.value(QStringLiteral("devices")).toArray()) {
        const QJsonObject device = entry.toObject();
        // The id comes first because devices remove takes it as its argument.
        text += QStringLiteral("%1  %2%3\n")
                    .arg(device.value(QStringLiteral("id")).toString(), device.value(QStringLiteral("name")).toString(),
                         device.value(QStringLiteral("current")).toBool() ? QStringLiteral("  CURRENT") : QString());
    }
    // An empty or missing list still prints a sentence, so the person can tell it from a command
    // that printed nothing.
    return text.isEmpty() ? QStringLiteral("No devices.\n") : text;
}

} // namespace cli
