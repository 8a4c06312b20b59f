#pragma once

#include "engine/channel_names.h"

#include <QLatin1StringView>

// The encrypted store channel (engine::channels::kSecureStorage): what the secure storage
// plug-in answers to and what the module's store facade sends.
namespace engine::channels::secure_storage {

// Operations: "read" answers the value or nothing, "readAll" a map of every entry.
inline constexpr QLatin1StringView kRead{"read"};
inline constexpr QLatin1StringView kWrite{"write"};
inline constexpr QLatin1StringView kDelete{"delete"};
inline constexpr QLatin1StringView kReadAll{"readAll"};

// Arguments.
inline constexpr QLatin1StringView kKey{"key"};
inline constexpr QLatin1StringView kValue{"value"};
inline constexpr QLatin1StringView kOptions{"options"};

// The one option the store knows, and the only value it accepts for it.
inline constexpr QLatin1StringView kUseBackwardCompatibility{"useBackwardCompatibility"};
inline constexpr QLatin1StringView kBackwardCompatibilityOff{"false"};

} // namespace engine::channels::secure_storage
