#pragma once

// What the URL launcher channel offers, each with {"url": text}: "canLaunch" answers whether
// the URL is one an external application can open; "launch" opens it and answers whether
// the system accepted it.
namespace plugins::url_launcher {
inline constexpr const char *kCanLaunch = "canLaunch";
inline constexpr const char *kLaunch = "launch";
inline constexpr const char *kUrlKey = "url";
} // namespace plugins::url_launcher
