#pragma once

// The line protocol between the client's system tunnel back-end and zembrel-tunneld.
//
// One JSON object per line (UTF-8, ending in a line feed), at most kMaxLineBytes long.
//   request:  {"id": N, "op": "start", "wgQuickConfig": TEXT, "serverAddress": TEXT, "killSwitch": BOOL,
//              "allowedAddresses": [TEXT, ...]}
//             {"id": N, "op": "stop", "keepBlock": BOOL}
//             {"id": N, "op": "setKillSwitch", "killSwitch": BOOL}
//             {"id": N, "op": "probe"}
//             {"id": N, "op": "openForSignIn", "seconds": N}
//             {"id": N, "op": "stage"}
//   reply:    {"id": N, "ok": true, "blocking": BOOL, "signInOpenUntil": N}
//             ("stage" adds "stage": NAME, and while a tunnel is up "rxBytes": N, "txBytes": N and
//             "latestHandshake": N)
//             {"id": N, "ok": false, "error": TEXT, "blocking": BOOL, "signInOpenUntil": N}
//   event:    {"event": "stage", "stage": NAME, "blocking": BOOL, "signInOpenUntil": N}
// "allowedAddresses" (optional) are IP addresses the kill switch lets through besides the
// tunnel, such as the backend's, so that the next configuration can be fetched while it
// blocks. "keepBlock" (optional, false when absent) takes the tunnel down but leaves the kill
// switch's block in place: every stop that is not the user's own end of protection sends it.
// "setKillSwitch" turns the block on or off at once for the running tunnel; off also lifts a
// block held without a tunnel. "blocking" says whether the block is in place.
// "rxBytes" and "txBytes" are what the tunnel received and sent so far (WireGuard's counters,
// summed over its peers, read about once a second) and "latestHandshake" the latest handshake
// in seconds since the epoch, 0 for none yet.
// "probe" sends one ICMP echo through the tunnel to the configuration's first DNS server inside
// the tunnel (else the first host of the tunnel's own network; see tunnel_probe.h) and answers
// at once; the answer shows up in "rxBytes". It fails when no tunnel is up.
// "openForSignIn" lifts the block for "seconds" (1..600) so that a network's sign-in page can be
// reached, only while the block is held and no tunnel is up, then puts it back, unless the
// kill switch was turned off meanwhile; a "start" closes the window first. While it is open
// "blocking" is false and "signInOpenUntil" says when it closes (seconds since the epoch; 0: no
// window is open). A helper restarted meanwhile puts the block back at once.
// While a tunnel is up, whether or not the kill switch is on, a tunnel without an IPv6 address
// keeps IPv6 from leaving outside it, and DNS goes only to the tunnel's DNS servers (or through
// the tunnel) while the tunnel sets them.
// "start", "stop", "setKillSwitch", "probe" and "openForSignIn" are for the user who started the
// tunnel (or holds the block) and root alone while either is in place.
// Right after accepting a connection the helper sends the current stage as an event, and again
// whenever the stage, the block or the sign-in window changes; a caller it refuses gets one
// {"ok": false, "error": TEXT} line without an id, and the connection closes.
// Header-only so the helper and the client share one definition without sharing a library.
namespace tunneld::protocol {

inline constexpr auto kDefaultSocketPath = "/run/zembrel-tunneld/tunneld.sock";
inline constexpr long long kMaxLineBytes = 64 * 1024;
inline constexpr int kMaxAllowedAddresses = 16;
inline constexpr int kMaxSignInSeconds = 600;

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
inline constexpr auto kSeconds = "seconds";
inline constexpr auto kSignInOpenUntil = "signInOpenUntil";
inline constexpr auto kRxBytes = "rxBytes";
inline constexpr auto kTxBytes = "txBytes";
inline constexpr auto kLatestHandshake = "latestHandshake";

inline constexpr auto kOpStart = "start";
inline constexpr auto kOpStop = "stop";
inline constexpr auto kOpSetKillSwitch = "setKillSwitch";
inline constexpr auto kOpStage = "stage";
inline constexpr auto kOpProbe = "probe";
inline constexpr auto kOpOpenForSignIn = "openForSignIn";
inline constexpr auto kEventStage = "stage";

} // namespace tunneld::protocol
