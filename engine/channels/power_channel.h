#pragma once

#include "engine/channel_names.h"

#include <QLatin1StringView>

// The power channel (engine::channels::kPower): no operations, two events without payload.
// "suspending" comes just before the computer sleeps, "resumed" once it has woken up again
// (logind's PrepareForSleep on the system bus on Linux, the power broadcast on Windows). Where
// nothing reports sleep (no system bus) the channel stays silent.
namespace engine::channels::power {

inline constexpr QLatin1StringView kSuspendingEvent{"suspending"};
inline constexpr QLatin1StringView kResumedEvent{"resumed"};

} // namespace engine::channels::power
