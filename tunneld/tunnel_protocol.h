#pragma once

// The line protocol between the client's system tunnel back-end and zembrel-tunneld.
//
// One JSON object per line (UTF-8, ending in a line feed), at most kMaxLineBytes long.
//   request:  {"id": N, "op": "start", "wgQuickConfig": TEXT, "serverAddress": TEXT, "killSwitch": BOOL}
//             {"id": N, "op": "stop"}
//             {"id": N, "op": "stage"}
//   reply:    {"id": N, "ok": true}  ("stage" adds "stage": NAME)
//             {"id": N, "ok": false, "error": TEXT}
//   event:    {"event": "stage", "stage": NAME}
// Right after accepting a connection the helper sends the current stage as an event; a caller
// it refuses gets one {"ok": false, "error": TEXT} line without an id, and the connection closes.
// Header-only so the helper and the client share one definition without sharing a library.
namespace tunneld::protocol {

inline constexpr auto kDefaultSocketPath = "/run/zembrel-tunneld/tunneld.sock";
inline constexpr long long kMaxLineBytes = 64 * 1024;

inline constexpr auto kId = "id";
inline constexpr auto kOp = "op";
inline constexpr auto kOk = "ok";
inline constexpr auto kError = "error";
inline constexpr auto kEvent = "event";
inline constexpr auto kStage = "stage";
inline constexpr auto kWgQuickConfig = "wgQuickConfig";
inline constexpr auto kServerAddress = "serverAddress";
inline constexpr auto kKillSwitch = "killSwitch";

inline constexpr auto kOpStart = "start";
inline constexpr auto kOpStop = "stop";
inline constexpr auto kOpStage = "stage";
inline constexpr auto kEventStage = "stage";

} // namespace tunneld::protocol
