/*
 * Builds the device record from the computer's facts or from fixed "unknown" values, and lists it
 * under its JSON names. entries() is the one place that pairs names with fields, and toJson() is
 * built on it.
 */
#include "app/profile/device_details.h"

namespace profile {

DeviceDetails DeviceDetails::fromFacts(const ComputerFacts &facts, QString fingerprint, QString appVersion)
{
    QString model = facts.productName;
    // "Windows 10 Pro" with build 22631 becomes "Windows 11 Pro", while build 19045 leaves it
    // alone. A build number of 0, when none was reported, leaves it alone too.
    if (facts.buildNumber > 21999) {
        model.replace(QLatin1String("10"), QLatin1String("11"));
    }
    return DeviceDetails{
        .deviceName = facts.computerName,
        .deviceModel = model,
        .platform = facts.platform,
        .os = facts.osName + QLatin1Char(' ') + facts.osVersion,
        .deviceType = QStringLiteral("desktop"),
        .deviceFingerprint = std::move(fingerprint),
        .appVersion = std::move(appVersion),
    };
}

DeviceDetails DeviceDetails::unknown(QString fingerprint, QString appVersion)
{
    return DeviceDetails{
        .deviceName = QStringLiteral("Unknown Device"),
        .deviceModel = QStringLiteral("Unknown Model"),
        .platform = QStringLiteral("unknown"),
        .os = QStringLiteral("Unknown OS"),
        .deviceType = QStringLiteral("unknown"),
        .deviceFingerprint = std::move(fingerprint),
        .appVersion = std::move(appVersion),
    };
}

QList<std::pair<QString, QString>> DeviceDetails::entries() const
{
    return {
        {QStringLiteral("device_name"), deviceName}, {QStringLiteral("device_model"), deviceModel},
        {QStringLiteral("platform"), platform},      {QStringLiteral("os"), os},
        {QStringLiteral("device_type"), deviceType}, {QStringLiteral("device_fingerprint"), deviceFingerprint},
        {QStringLiteral("app_version"), appVersion},
    };
}

QJsonObject DeviceDetails::toJson() const
{
    // QJsonObject sorts its keys, so the order of entries() is lost here; use entries() where
    // order counts.
    QJsonObject json;
    for (const auto &[key, value] : entries()) {
        json.insert(key, value);
    }
    return json;
}

} // namespace profile
