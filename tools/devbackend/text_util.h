#pragma once

#include <string>
#include <string_view>

namespace devbackend {

// Small text helpers shared by the backend's files (ASCII letter case only).
[[nodiscard]] bool equalsIgnoreCase(std::string_view a, std::string_view b);
[[nodiscard]] std::string toUpperAscii(std::string_view text);
[[nodiscard]] std::string toLowerAscii(std::string_view text);
[[nodiscard]] std::string_view trimmed(std::string_view text);

} // namespace devbackend
