/*
 * Collects the computer's name, product, build and system version and turns them into the map sent
 * over the channel. One of two readSystem versions is compiled in: the Windows one takes version
 * details from the registry, the other from QSysInfo. Nothing is kept between calls.
 */
#include "plugins/device_info/device_facts.h"

#include "engine/channels/device_info_channel.h"

#include <QSysInfo>

#ifdef _WIN32
#include <windows.h>

#include <stdexcept>
#endif

namespace plugins {

namespace {

#ifdef _WIN32
// A text value under HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion; "" when absent.
QString currentVersionValue(const wchar_t *name)
{
    const wchar_t *key = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    DWORD size = 0;
    // With no buffer the call only reports the size, in bytes and including the terminating null:
    // "22631" needs 12 bytes, which makes 6 wide characters below.
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS) {
        return {};
    }
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_SZ, nullptr, value.data(), &size) != ERROR_SUCCESS) {
        return {};
    }
    // Built from c_str(), so the text ends at the first null and the terminator counted in the
    // size does not become part of it.
    return QString::fromWCharArray(value.c_str());
}

DeviceFacts readSystem()
{
    // An absent build number arrives as an empty text, which toInt() turns into 0.
    return DeviceFacts{
        .computerName = QSysInfo::machineHostName(),
        .productName = currentVersionValue(L"ProductName"),
        .buildNumber = currentVersionValue(L"CurrentBuildNumber").toInt(),
        .osName = QStringLiteral("Windows"),
        .osVersion = currentVersionValue(L"DisplayVersion"),
        .platform = QStringLiteral("windows"),
    };
}
#else
QString capitalized(const QString &text) { return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1); }

DeviceFacts readSystem()
{
    const QString kernel = QSysInfo::kernelType();
    // Checked by product type because the kernel on macOS is called "darwin"; elsewhere the kernel
    // type serves as platform and, capitalized, as name: "linux" gives "Linux".
    const bool macos = QSysInfo::productType() == QLatin1String("macos");
    return DeviceFacts{
        .computerName = QSysInfo::machineHostName(),
        .productName = QSysInfo::prettyProductName(),
        .buildNumber = 0,
        .osName = macos ? QStringLiteral("macOS") : capitalized(kernel),
        .osVersion = macos ? QSysInfo::productVersion() : QSysInfo::kernelVersion(),
        .platform = macos ? QStringLiteral("macos") : kernel,
    };
}
#endif

} // namespace

QVariantMap DeviceFacts::toVariantMap() const
{
    namespace names = engine::channels::device_info;
    return QVariantMap{
        {names::kComputerName, computerName}, {names::kProductName, productName},
        {names::kBuildNumber, buildNumber},   {names::kOsName, osName},
        {names::kOsVersion, osVersion},       {names::kPlatform, platform},
    };
}

DeviceFacts readDeviceFacts() { return readSystem(); }

} // namespace plugins
