#pragma once

#include <QString>

namespace profile {

// Whether `id` can serve as the install device id: 1 to 64 of A-Z, a-z, 0-9, ".", "_", "@", "-".
[[nodiscard]] bool isValidDeviceId(const QString &id);

// `raw` with every character outside the device-id alphabet replaced by "-", cut to 64.
[[nodiscard]] QString sanitizeDeviceId(const QString &raw);

// Whether an id kept by an older version is worth keeping: at least 8 characters and none of the
// placeholders those versions wrote when they could not read the machine ("unknown…", "error…",
// "fallback…", "default_device…", "device-<digits>").
[[nodiscard]] bool isAdoptableLegacyId(const QString &id);

// A new version-4 UUID in lower-case hexadecimal, drawn from a cryptographically secure source.
[[nodiscard]] QString generateDeviceId();

} // namespace profile
