#pragma once

// Every key the client stores in its preferences. Types and owners are fixed: no key is
// ever written with two types.
namespace storage::keys {
inline constexpr const char *kThemeMode = "theme_mode";                               // text
inline constexpr const char *kAutoConnect = "auto_connect";                           // bool
inline constexpr const char *kKillSwitch = "kill_switch";                             // bool
inline constexpr const char *kDisconnectOnSleep = "disconnect_on_sleep";              // bool
inline constexpr const char *kStartAtLogin = "start_at_login";                        // bool
inline constexpr const char *kUserConsent = "user_consent";                           // bool
inline constexpr const char *kDeviceId = "device_id";                                 // text
inline constexpr const char *kSecureStorageMigratedV1 = "secure_storage_migrated_v1"; // bool
inline constexpr const char *kEmail = "email";                                        // text
inline constexpr const char *kName = "name";                                          // text
inline constexpr const char *kUserId = "user_id";                                     // text
inline constexpr const char *kIsSocial = "isSocial";                                  // bool
inline constexpr const char *kUserData = "user_data";                                 // text (JSON)
inline constexpr const char *kUserDataFetchedAt = "user_data_fetched_at";             // int, ms since epoch
inline constexpr const char *kRevokedDeviceIds = "revoked_device_ids";                // text list
inline constexpr const char *kLastServerIndex = "last_server_index";                  // int
inline constexpr const char *kLastSubServerIndex = "last_sub_server_index";           // int
inline constexpr const char *kIsFastestSelected = "is_fastest_selected";              // bool
inline constexpr const char *kIsDedicatedSelected = "is_dedicated_selected";          // bool
inline constexpr const char *kFavoriteServerIds = "favorite_server_ids";              // text list
inline constexpr const char *kRecentServerIds = "recent_server_ids";                  // text list
inline constexpr const char *kConnectTime = "connectTime";                            // text
inline constexpr const char *kDuration = "duration";                                  // text
inline constexpr const char *kCurrentServer = "current_server";                       // text
inline constexpr const char *kCurrentVpsServerId = "current_vps_server_id";           // int
inline constexpr const char *kCurrentWireguardIp = "current_wireguard_ip";            // text
inline constexpr const char *kCurrentWireguardClient = "current_wireguard_client";    // text

// Written by older versions only; removed at start and at sign-out.
inline constexpr const char *kLegacyAccessToken = "access_token";
inline constexpr const char *kLegacyAppAccountToken = "app_account_token";
inline constexpr const char *kLegacyRefreshToken = "refresh_token";
inline constexpr const char *kLegacyPassword = "password";
inline constexpr const char *kLegacyWireguardConfig = "current_wireguard_config";
inline constexpr const char *kLegacyCachedServers = "cached_servers";
inline constexpr const char *kLegacyCachedDedicatedServers = "cached_dedicated_servers";
} // namespace storage::keys
