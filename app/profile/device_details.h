#pragma once

#include "app/profile/computer_facts.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <utility>

namespace profile {

// The record that describes this computer in sign-in requests.
struct DeviceDetails {
    QString deviceName;
    QString deviceModel;
    QString platform;
    QString os;
    QString deviceType;
    QString deviceFingerprint; // the install device id
    QString appVersion;

    // From what the computer reports. On Windows 11 the registry still says "Windows 10", so a
    // build past 21999 turns every "10" in the product name into "11".
    [[nodiscard]] static DeviceDetails fromFacts(const ComputerFacts &facts, QString fingerprint, QString appVersion);
    // When the computer's information cannot be read.
    [[nodiscard]] static DeviceDetails unknown(QString fingerprint, QString appVersion);

    // The entries under their JSON names, in the order the backend documents them.
    [[nodiscard]] QList<std::pair<QString, QString>> entries() const;
    [[nodiscard]] QJsonObject toJson() const;

    friend bool operator==(const DeviceDetails &, const DeviceDetails &) = default;
};

} // namespace profile
