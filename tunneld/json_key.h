#pragma once

#include <QString>

namespace tunneld {

// A JSON key from one of the helper's key constants.
inline QString jsonKey(const char *name) { return QLatin1String(name); }

} // namespace tunneld
