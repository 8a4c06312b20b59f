#pragma once

#include <QJsonObject>
#include <QString>

namespace account {

// How the "All Devices" card shows one device record.

// "device_name", else "name"; "Unknown Device" without either.
[[nodiscard]] QString deviceTitle(const QJsonObject &record);
// The model (left out when empty), the platform with its first letter upper-cased ("Unknown"
// without one) and the OS (left out when empty), joined with " • ".
[[nodiscard]] QString deviceSubtitle(const QJsonObject &record);
// The Material icon for the platform and type: "smartphone" for phones (iOS, Android, mobile),
// "computer" for computers (Windows, Mac, desktop), "devices" for anything else.
[[nodiscard]] QString deviceIconName(const QJsonObject &record);

} // namespace account
