#pragma once

#include <QString>

#include <optional>

namespace vpn {

// Whether an address text may be shown as the public IP: present, not empty, and neither
// "0.0.0.0" nor "Unknown".
[[nodiscard]] bool isUsableIp(const std::optional<QString> &text);

} // namespace vpn
