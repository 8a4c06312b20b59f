// Sign-in, sign-up, password reset, the user, sign-out and the account's devices.
#include "devbackend/account_store.h"
#include "devbackend/route_support.h"
#include "devbackend/routes.h"
#include "devbackend/text_util.h"

#include <algorithm>
#include <string>

namespace devbackend {

namespace {

// The 422 answer of a refused form: errors becomes a flat JSON array of sentences, not an object
// keyed by field, for example "errors": ["The email has already been taken."].
CannedResponse invalidData(const std::string &message, const std::vector<std::string> &errors)
{
    return jsonReply(422, nlohmann::ordered_json{{"status", false}, {"message", message}, {"errors", errors}});
}

// Answers 400 for a body that is no JSON object, 403 for a deleted account and 401 for bad
// credentials, and otherwise opens a session. A missing or non-text member reads as "", so it ends
// in the 401 and not in the 400.
CannedResponse login(const RouteContext &context)
{
    const auto body = jsonBody(context.request);
    if (!body) {
        return messageReply(400, "The request body must be a JSON object.");
    }
    const std::string email = textMember(*body, "email");
    const std::string password = textMember(*body, "password");
    // The hash is checked outside the lock; the account is looked up again afterwards.
    const auto found = context.state.with([&](StateData &data) -> std::optional<Account> {
        // The lookup hands out a copy of the account, because a pointer into the map may only be
        // used while the lock is held and the password check runs after its release.
        ensureSeeded(data);
        const Account *account = findAccount(data, email);
        return account ? std::optional<Account>(*account) : std::nullopt;
    });
    // This comes before the password check, so a deleted account gets the 403 whatever password
    // was sent.
    if (found && found->deleted) {
        return messageReply(403, "This account has been deleted. Please contact support.");
    }
    // An unknown e-mail and a wrong password share one answer. The test of found must come first,
    // since the hash is read through it.
    if (!found || !verifyPassword(found->passwordHash, password)) {
        return messageReply(401, "These credentials do not match our records.");
    }
    // The session is opened and the answer built under one lock, because signInAnswer looks up the
    // session that openSession has just stored.
    return jsonReply(200, context.state.with([&](StateData &data) {
        const std::string token = openSession(data, *found, *body);
        return signInAnswer(data, *found, token);
    }));
}

// Checks the form, hashes the password without the lock, then creates the account and signs it in
// at once, so the answer has the same form as that of a login.
CannedResponse signup(const RouteContext &context)
{
    const auto body = jsonBody(context.request);
    if (!body) {
        return messageReply(400, "The request body must be a JSON object.");
    }
    const std::string email = textMember(*body, "email");
    const std::string name = textMember(*body, "name");
    const std::string password = textMember(*body, "password");
    if (email.find('@') == std::string::npos || name.empty()) {
        return invalidData("The given data was invalid.", {"The email must be a valid email address."});
    }
    // The length is counted in bytes of the UTF-8 text: seven ASCII letters are refused, eight
    // pass. A missing confirmation reads as "" and so never matches a password that is long
    // enough.
    if (password.size() < 8 || password != textMember(*body, "password_confirmation")) {
        return invalidData("The given data was invalid.",
                           {"The password must be at least 8 characters and match its confirmation."});
    }
    // Hashing is slow by design, so the setting is fetched under a short lock of its own and the
    // hash computed outside it. The hash is simply dropped if the e-mail turns out to be taken.
    const bool interactive = context.state.with([](const StateData &data) { return data.accounts.interactiveHashing; });
    const std::string hash = hashPassword(password, interactive);
    return context.state.with([&](StateData &data) {
        ensureSeeded(data);
        // The check and the insertion below share one lock, so two simultaneous sign-ups with the
        // same e-mail cannot both find it free. Deleted accounts stay in the map and keep their
        // e-mail occupied.
        if (const Account *existing = findAccount(data, email)) {
            return existing->deleted
                       ? invalidData("The given data was invalid.",
                                     {"This email is associated with a deleted account."})
                       : invalidData("The given data was invalid.", {"The email has already been taken."});
        }
        Account account;
        account.id = data.accounts.nextUserId++;
        account.email = email;
        account.name = name;
        account.slug = toLowerAscii(name);
        account.passwordHash = hash;
        account.appAccountToken = randomToken();
        data.accounts.accountsByEmail[toLowerAscii(email)] = account;
        const std::string token = openSession(data, account, *body);
        return jsonReply(200, signInAnswer(data, account, token));
    });
}

// Changes no account and only picks the answer. A body that is not a JSON object counts as an
// empty e-mail, so it gets the 422 of an unknown address.
CannedResponse forgotPassword(const RouteContext &context)
{
    const auto body = jsonBody(context.request);
    const std::string email = body ? textMember(*body, "email") : std::string();
    const bool known = context.state.with([&](StateData &data) {
        ensureSeeded(data);
        const Account *account = findAccount(data, email);
        return account && !account->deleted;
    });
    if (!known) {
        return messageReply(422, "We can't find a user with that email address.");
    }
    return jsonReply(
        200, nlohmann::ordered_json{{"status", true}, {"message", "We have emailed your password reset link."}});
}

CannedResponse user(const RouteContext &context)
{
    return context.state.with([&](StateData &data) {
        const Account *account = accountOfRequest(data, context.request);
        if (!account) {
            return messageReply(401, "Unauthenticated.");
        }
        return jsonReply(200, nlohmann::ordered_json{{"status", true}, {"user", userJson(*account)}});
    });
}

// Ends only the session of the token sent; other sessions of the same account, even on the same
// device, stay open.
CannedResponse logout(const RouteContext &context)
{
    const auto token = bearerToken(context.request);
    return context.state.with([&](StateData &data) {
        if (!token || !accountOfRequest(data, context.request)) {
            return messageReply(401, "Unauthenticated.");
        }
        // The token has to leave both collections. If it stayed in accessTokens, accountOfRequest
        // would still accept it and take it for the demo account.
        data.accounts.sessions.erase(*token);
        data.accessTokens.erase(*token);
        return jsonReply(200, nlohmann::ordered_json{{"status", true}, {"message", "Signed out."}});
    });
}

CannedResponse devices(const RouteContext &context)
{
    return context.state.with([&](StateData &data) {
        const Account *account = accountOfRequest(data, context.request);
        if (!account) {
            return messageReply(401, "Unauthenticated.");
        }
        // Null for a token without a session, which is then answered as a null current_device_id
        // while the demo account's devices are still listed.
        const Session *session = sessionOfRequest(data, context.request);
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const DeviceRecord &device : data.accounts.devices) {
            if (device.userId == account->id) {
                list.push_back(deviceJson(device));
            }
        }
        return jsonReply(200, nlohmann::ordered_json{
                                  {"status", true},
                                  {"current_device_id", session ? nlohmann::ordered_json(session->deviceRecordId)
                                                                : nlohmann::ordered_json()},
                                  {"devices", std::move(list)},
                              });
    });
}

// Removes one device of the caller's account together with its sessions. Removing the device the
// request comes from is allowed and signs the caller out.
CannedResponse removeDevice(const RouteContext &context)
{
    long long id = 0;
    try {
        // A missing parameter, text that does not start with a number and a number too large for
        // long long all throw, and all end in the same 404.
        id = std::stoll(context.params.at("id"));
    } catch (const std::exception &) {
        return messageReply(404, "Device not found.");
    }
    return context.state.with([&](StateData &data) {
        const Account *account = accountOfRequest(data, context.request);
        if (!account) {
            return messageReply(401, "Unauthenticated.");
        }
        auto &list = data.accounts.devices;
        // The owner is part of the match, so the id of another account's device is answered like
        // one that does not exist.
        const auto found = std::find_if(list.begin(), list.end(), [&](const DeviceRecord &device) {
            return device.id == id && device.userId == account->id;
        });
        if (found == list.end()) {
            return messageReply(404, "Device not found.");
        }
        list.erase(found);
        // The removed device's sessions end with it.
        for (auto it = data.accounts.sessions.begin(); it != data.accounts.sessions.end();) {
            if (it->second.deviceRecordId == id) {
                // The key is read before the session is erased, since erasing destroys it. The
                // iterator then continues from the one erase returns.
                data.accessTokens.erase(it->first);
                it = data.accounts.sessions.erase(it);
            } else {
                ++it;
            }
        }
        return jsonReply(200, nlohmann::ordered_json{{"status", true}, {"message", "Device removed successfully."}});
    });
}

} // namespace

void addAccountRoutes(RouteTable &table)
{
    table.add("POST", "/api/login", login);
    table.add("POST", "/api/signup", signup);
    table.add("POST", "/api/forgot-password", forgotPassword);
    table.add("GET", "/api/user", user);
    table.add("POST", "/api/logout", logout);
    table.add("GET", "/api/devices", devices);
    // The name in braces must stay "id", the key removeDevice reads from the parameters.
    table.add("DELETE", "/api/devices/{id}/remove", removeDevice);
}

} // namespace devbackend
