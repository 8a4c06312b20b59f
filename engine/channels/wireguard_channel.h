#pragma once

#include "engine/channel_names.h"

#include <QLatin1StringView>

// The tunnel channel (engine::channels::kWireGuard): what the WireGuard plug-in answers to and
// what the module's tunnel facade sends. Both sides spell every name through this header.
namespace engine::channels::wireguard {

// Operations.
inline constexpr QLatin1StringView kInitialize{"initialize"};
inline constexpr QLatin1StringView kStart{"start"};
inline constexpr QLatin1StringView kStop{"stop"};
inline constexpr QLatin1StringView kStage{"stage"};
// Turns the kill switch on or off at once for the running tunnel ("killSwitch"); off also lifts
// a block held without a tunnel.
inline constexpr QLatin1StringView kSetKillSwitch{"setKillSwitch"};
// The tunnel's counters while connected: {"rxBytes": int, "txBytes": int, "latestHandshake":
// int Unix seconds, 0 = none yet}; no answer (null) otherwise.
inline constexpr QLatin1StringView kTraffic{"traffic"};
// Sends one packet through the tunnel that draws an answer from the far side; the answer shows
// in "rxBytes". No arguments.
inline constexpr QLatin1StringView kProbe{"probe"};
// Lifts the kill switch's block for "seconds" (1..600) so a network's sign-in page can be
// reached, then puts it back; only while the block holds and no tunnel is up.
inline constexpr QLatin1StringView kOpenForSignIn{"openForSignIn"};

// Arguments of "initialize".
inline constexpr QLatin1StringView kLocalizedDescription{"localizedDescription"};
inline constexpr QLatin1StringView kServiceName{"win32ServiceName"};

// Arguments of "start".
inline constexpr QLatin1StringView kServerAddress{"serverAddress"};
inline constexpr QLatin1StringView kWgQuickConfig{"wgQuickConfig"};
inline constexpr QLatin1StringView kProviderBundleIdentifier{"providerBundleIdentifier"};
// Block all traffic outside the tunnel while it is up (the kill switch); absent means off.
inline constexpr QLatin1StringView kKillSwitch{"killSwitch"};
// IP addresses (texts) the block lets through besides the tunnel: the backend's.
inline constexpr QLatin1StringView kAllowedAddresses{"allowedAddresses"};

// Answer of "traffic".
inline constexpr QLatin1StringView kRxBytes{"rxBytes"};
inline constexpr QLatin1StringView kTxBytes{"txBytes"};
inline constexpr QLatin1StringView kLatestHandshake{"latestHandshake"};

// Argument of "openForSignIn".
inline constexpr QLatin1StringView kSeconds{"seconds"};

// Argument of "stop": true takes the tunnel down but keeps the kill switch's block (every stop
// that is not the end of the user's protection); absent or false lifts it too.
inline constexpr QLatin1StringView kKeepBlock{"keepBlock"};

// Event: whether the kill switch's block is in place, pushed whenever the plug-in learns it
// changed; payload {"blocking": bool}.
inline constexpr QLatin1StringView kBlockingEvent{"blocking"};
inline constexpr QLatin1StringView kBlocking{"blocking"};

// Event: the sign-in window opened or closed; payload {"openUntil": int Unix seconds, 0 = closed}.
inline constexpr QLatin1StringView kSignInWindowEvent{"signInWindow"};
inline constexpr QLatin1StringView kOpenUntil{"openUntil"};

} // namespace engine::channels::wireguard
