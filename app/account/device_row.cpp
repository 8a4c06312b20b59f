/*
 * Turns one device's JSON record into the title, subtitle and icon name of its row. The functions
 * keep no state and read the record through the same lookup, which takes keys in order of
 * preference and a fallback text.
 */
#include "app/account/device_row.h"

#include "app/profile/device_records.h"

#include <QStringList>

namespace account {

namespace {

QString field(const QJsonObject &record, const QStringList &keys, const QString &fallback = {})
{
    return profile::firstNonEmptyField(record, keys, fallback);
}

// The "Unknown" fallback keeps this from being empty, which deviceSubtitle relies on when it reads
// the first character.
QString platformOf(const QJsonObject &record)
{
    return field(record, {QStringLiteral("platform")}, QStringLiteral("Unknown"));
}

} // namespace

QString deviceTitle(const QJsonObject &record)
{
    return field(record, {QStringLiteral("device_name"), QStringLiteral("name")}, QStringLiteral("Unknown Device"));
}

// Model "X1", platform "android" and os "14" give "X1 • Android • 14"; with the platform alone the
// result is "Android", without stray separators.
QString deviceSubtitle(const QJsonObject &record)
{
    QStringList parts;
    const QString model = field(record, {QStringLiteral("device_model"), QStringLiteral("model")});
    if (!model.isEmpty()) {
        parts.append(model);
    }
    QString platform = platformOf(record);
    platform.replace(0, 1, platform.at(0).toUpper());
    parts.append(platform);
    const QString os = field(record, {QStringLiteral("os"), QStringLiteral("os_version")});
    if (!os.isEmpty()) {
        parts.append(os);
    }
    return parts.join(QStringLiteral(" • "));
}

// Lower-casing lets "iOS" match "ios". Phones are tested first, so an "android" platform with type
// "desktop" still gets "smartphone". With neither field set, the texts are "unknown" and "device",
// which match no test and give "devices".
QString deviceIconName(const QJsonObject &record)
{
    const QString platform = platformOf(record).toLower();
    const QString type =
        field(record, {QStringLiteral("device_type"), QStringLiteral("type")}, QStringLiteral("Device")).toLower();
    if (platform.contains(QLatin1String("ios")) || platform.contains(QLatin1String("android"))
        || type.contains(QLatin1String("mobile"))) {
        return QStringLiteral("smartphone");
    }
    if (platform.contains(QLatin1String("windows")) || platform.contains(QLatin1String("mac"))
        || type.contains(QLatin1String("desktop"))) {
        return QStringLiteral("computer");
    }
    return QStringLiteral("devices");
}

} // namespace account
