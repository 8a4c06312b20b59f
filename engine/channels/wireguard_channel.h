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
// What the tunnel carried: {"rxBytes": int, "txBytes": int, "latestHandshake": int unix seconds,
// 0 = none yet} while connected, an empty (null) answer otherwise. The counters are the tunnel's
// own (received and sent, keepalives and handshakes included).
inline constexpr QLatin1StringView kTraffic{"traffic"};
inline constexpr QLatin1StringView kRxBytes{"rxBytes"};
inline constexpr QLatin1StringView kTxBytes{"txBytes"};
inline constexpr QLatin1StringView kLatestHandshake{"latestHandshake"};
// Sends one packet through the tunnel that draws an answer from its far side; no arguments.
// Answers at once; the answer shows up in "rxBytes" of "traffic". Fails when no tunnel is up.
inline constexpr QLatin1StringView kProbe{"probe"};
// Lifts the kill switch's block for "seconds" (1..600) so that a network's sign-in page (a
// captive portal) can be reached, then puts it back; only while the block is held and no tunnel
// is up. A "start" closes the window first, turning the switch off ends it for good.
inline constexpr QLatin1StringView kOpenForSignIn{"openForSignIn"};
inline constexpr QLatin1StringView kSeconds{"seconds"};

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

// Argument of "stop": true takes the tunnel down but keeps the kill switch's block (every stop
// that is not the end of the user's protection); absent or false lifts it too.
inline constexpr QLatin1StringView kKeepBlock{"keepBlock"};

// Event: whether the kill switch's block is in place, pushed whenever the plug-in learns it
// changed; payload {"blocking": bool}.
inline constexpr QLatin1StringView kBlockingEvent{"blocking"};
inline constexpr QLatin1StringView kBlocking{"blocking"};

// Event: the sign-in window opened or closed, pushed whenever the plug-in learns it changed;
// payload {"openUntil": int unix seconds, 0 = closed}. While it is open the block is lifted
// ("blocking" false).
inline constexpr QLatin1StringView kSignInWindowEvent{"signInWindow"};
inline constexpr QLatin1StringView kOpenUntil{"openUntil"};

// Event: the tunnel's stage changed, pushed as soon as the plug-in learns it, so a caller waiting
// for the tunnel to come up need not wait for its next look; payload {"stage": text}, the names
// "stage" answers with.
inline constexpr QLatin1StringView kStageEvent{"stage"};
inline constexpr QLatin1StringView kStageName{"stage"};

} // namespace engine::channels::wireguard
