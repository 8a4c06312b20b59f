#pragma once

#include <QString>

namespace account {

// The 66 unreserved URL characters the verifier and the state are drawn from.
inline constexpr const char kUrlSafeAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";

// `length` characters, each drawn independently and uniformly from kUrlSafeAlphabet by the
// operating system's cryptographically secure generator (libsodium).
[[nodiscard]] QString randomUrlSafeString(int length);

// The S256 code challenge of a verifier: SHA-256 of its ASCII bytes, base64url without "=".
[[nodiscard]] QString codeChallengeS256(const QString &verifier);

} // namespace account
