#pragma once

#include <QString>

namespace tunneld {

// A JSON key from one of the key constants of the helper and its protocol.
inline QString jsonKey(const char *name) { return QLatin1String(name); }

} // namespace tunneld
