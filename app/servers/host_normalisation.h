#pragma once

#include <QString>

namespace servers {

// The bare host of an address that may carry a scheme, a port or a path: "de1.example.com:443"
// and "https://de1.example.com:8443/status" both give "de1.example.com"; blanks give "".
// IPv6 literals are kept whole.
[[nodiscard]] QString normaliseHost(const QString &address);

} // namespace servers
