#pragma once

#include <QString>
#include <QVariantMap>

namespace plugins {

// What the operating system says about this computer, as the "device_info" channel answers it.
// Each field holds what is true on the running system; nothing is dressed up as Windows.
struct DeviceFacts {
    QString computerName; // the computer's network name
    QString productName;  // Windows: the registry "ProductName"; elsewhere the OS's full name
    int buildNumber = 0;  // Windows: the registry "CurrentBuildNumber"; elsewhere 0
    QString osName;       // "Windows", "Linux", "macOS", ...
    QString osVersion;    // Windows: the registry "DisplayVersion"; elsewhere the kernel version
    QString platform;     // "windows", "linux", "macos", ...

    [[nodiscard]] QVariantMap toVariantMap() const;
};

// Reads the facts of the running system; throws std::runtime_error when it cannot.
[[nodiscard]] DeviceFacts readDeviceFacts();

} // namespace plugins
