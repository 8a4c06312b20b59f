#pragma once

// The line protocol between the client's system tunnel back-end and zembrel-tunneld.
//
// One JSON object per line (UTF-8, ending in a line feed), at most kMaxLineBytes long.
//   request:  {"id": N, "op": "start", "wgQuickConfig": TEXT, "serverAddress": TEXT, "killSwitch": BOOL,
//              "allowedAddresses": [TEXT, ...]}
//             {"id": N, "op": "stop", "keepBlock": BOOL}
//             {"id": N, "op": "setKillSwitch", "killSwitch": BOOL}
//             {"id": N, "op": "stage"}
//   reply:    {"id": N, "ok": true, "blocking": BOOL}  ("stage" adds "stage": NAME)
//             {"id": N, "ok": false, "error": TEXT}
//   event:    {"event": "stage", "stage": NAME, "blocking": BOOL}
// "allowedAddresses" (optional) are IP addresses the kill switch lets through besides the
// tunnel, such as the backend's, so that the next configuration can be fetched while it
// blocks. "keepBlock" (optional, false when absent) takes the tunnel down but leaves the kill
// switch's block in place: every stop that is not the user's own end of protection sends it.
// "setKillSwitch" turns the block on or off at once for the running tunnel; off also lifts a
// block held without a tunnel. "blocking" says whether the block is in place.
// Right after accepting a connection the helper sends the current stage as an event; a caller
// it refuses gets one {"ok": false, "error": TEXT} line without an id, and the connection closes.
// Header-only so the helper and the client share one definition without sharing a library.
namespace tunneld::protocol {

inline constexpr auto kDefaultSocketPath = "/run/zembrel-tunneld/tunneld.sock";
inline constexpr long long kMaxLineBytes = 64 * 1024;
inline constexpr int kMaxAllowedAddresses = 16;

inline constexpr auto kId = "id";
inline constexpr auto kOp = "op";
inline constexpr auto kOk = "ok";
inline constexpr auto kError = "error";
inline constexpr auto kEvent = "event";
inline constexpr auto kStage = "stage";
inline constexpr auto kWgQuickConfig = "wgQuickConfig";
inline constexpr auto kServerAddress = "serverAddress";
inline constexpr auto kKillSwitch = "killSwitch";
inline constexpr auto kAllowedAddresses = "allowedAddresses";
inline constexpr auto kKeepBlock = "keepBlock";
inline constexpr auto kBlocking = "blocking";

inline constexpr auto kOpStart = "start";
inline constexpr auto kOpStop = "stop";
inline constexpr auto kOpSetKillSwitch = "setKillSwitch";
inline constexpr auto kOpStage = "stage";
inline constexpr auto kEventStage = "stage";

} // namespace tunneld::protocol
