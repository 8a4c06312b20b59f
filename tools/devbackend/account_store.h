#pragma once

#include "devbackend/account_data.h"
#include "devbackend/route_table.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace devbackend {

// The account operations the routes share. Every function that takes StateData runs inside
// BackendState::with(), so under the state's lock.

[[nodiscard]] std::string hashPassword(const std::string &password, bool interactive);
[[nodiscard]] bool verifyPassword(const std::string &hash, const std::string &password);
// 32 random bytes from libsodium, as hex.
[[nodiscard]] std::string randomToken();

// Creates the demo and the deleted account once.
void ensureSeeded(StateData &data);

[[nodiscard]] Account *findAccount(StateData &data, const std::string &email);
[[nodiscard]] Account *accountById(StateData &data, long long id);
// The account behind the request's bearer token: a session's, or the demo account for a token
// that was only planted as accepted (Server::addAccessToken).
[[nodiscard]] Account *accountOfRequest(StateData &data, const RecordedRequest &request);
[[nodiscard]] const Session *sessionOfRequest(const StateData &data, const RecordedRequest &request);

// Registers (or refreshes) the device the sign-in body describes and opens a session on it.
// Returns the new access token.
[[nodiscard]] std::string openSession(StateData &data, const Account &account, const nlohmann::json &body);

// {"status": true, "access_token", "token_type", "user", "current_device_id"}.
[[nodiscard]] nlohmann::ordered_json signInAnswer(const StateData &data, const Account &account,
                                                  const std::string &token);
[[nodiscard]] nlohmann::ordered_json userJson(const Account &account);
[[nodiscard]] nlohmann::ordered_json deviceJson(const DeviceRecord &device);

// The request body as a JSON object; none when it is not one.
[[nodiscard]] std::optional<nlohmann::json> jsonBody(const RecordedRequest &request);
// A member as text: texts as they are, anything else (absent, null, numbers) as "".
[[nodiscard]] std::string textMember(const nlohmann::json &object, const char *key);

} // namespace devbackend
