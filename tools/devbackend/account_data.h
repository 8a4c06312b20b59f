#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace devbackend {

// The demo account every local backend starts with (printed at start-up).
inline constexpr std::string_view kDemoEmail = "demo@zembrelvpn.test";
inline constexpr std::string_view kDemoPassword = "zembrel-demo-2026";
// An account that was deleted: sign-in and sign-up with its e-mail are refused.
inline constexpr std::string_view kDeletedEmail = "deleted@zembrelvpn.test";

struct Account {
    long long id = 0;
    std::string email;
    std::string name;
    std::string slug;
    std::string passwordHash; // libsodium crypto_pwhash_str, never the password itself
    std::string appAccountToken;
    bool deleted = false;
};

// One computer or phone signed in to an account.
struct DeviceRecord {
    long long id = 0;
    long long userId = 0;
    std::string deviceId;
    std::string fingerprint;
    std::string name;
    std::string model;
    std::string platform;
    std::string os;
    std::string type;
};

struct Session {
    long long userId = 0;
    long long deviceRecordId = 0; // 0: not bound to a device (a planted token)
};

// An authorization code handed out by the stand-in Google page, redeemed once.
struct GoogleGrant {
    std::string codeChallenge;
    std::string redirectUri;
    std::string email;
};

struct AccountData {
    bool seeded = false;
    bool interactiveHashing = false; // the tests keep libsodium's minimal limits, so they stay fast
    long long nextUserId = 1;
    long long nextDeviceId = 1;
    std::map<std::string, Account> accountsByEmail; // e-mail in lower case
    std::map<std::string, Session> sessions;        // access token -> session
    std::vector<DeviceRecord> devices;
    std::map<std::string, GoogleGrant> googleCodes;
};

} // namespace devbackend
