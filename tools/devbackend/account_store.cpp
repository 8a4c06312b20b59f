/*
 * Keeps the backend's accounts, devices and sessions, and turns them into the JSON the routes
 * answer with. Accounts are found by normalised e-mail; a sign-in stores its token both as a
 * session and as an accepted token, and later requests are traced from the token through the
 * session to the account. The demo data is created on first use, so a lookup by e-mail has to come
 * after ensureSeeded, which accountOfRequest calls itself. Returned pointers lead into the shared
 * state and must not outlive the lock.
 */
#include "devbackend/account_store.h"

#include "devbackend/route_support.h"
#include "devbackend/text_util.h"

#include <sodium.h>

#include <stdexcept>

namespace devbackend {

namespace {

// sodium_init may be called repeatedly: it returns 0 the first time and 1 afterwards, so only a
// negative result is a failure.
void requireSodium()
{
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium cannot be initialised");
    }
}

std::string lowerEmail(const std::string &email) { return toLowerAscii(trimmed(email)); }

// Takes the next user id but does not insert the account; the caller does that.
Account makeAccount(StateData &data, std::string email, std::string name, const std::string &password)
{
    Account account;
    account.id = data.accounts.nextUserId++;
    account.email = std::move(email);
    // The slug must be derived before the next line moves the name away.
    account.slug = toLowerAscii(name);
    account.name = std::move(name);
    account.passwordHash = hashPassword(password, data.accounts.interactiveHashing);
    account.appAccountToken = randomToken();
    return account;
}

} // namespace

// The result is a text that holds the salt and the limits beside the hash, so hashing one password
// twice gives different texts.
std::string hashPassword(const std::string &password, bool interactive)
{
    requireSodium();
    char hash[crypto_pwhash_STRBYTES];
    const unsigned long long ops = interactive ? crypto_pwhash_OPSLIMIT_INTERACTIVE : crypto_pwhash_OPSLIMIT_MIN;
    const size_t memory = interactive ? crypto_pwhash_MEMLIMIT_INTERACTIVE : crypto_pwhash_MEMLIMIT_MIN;
    if (crypto_pwhash_str(hash, password.data(), password.size(), ops, memory) != 0) {
        throw std::runtime_error("password hashing ran out of memory");
    }
    return hash;
}

// Salt and limits are read from the hash itself, so hashes made with either setting can be checked
// without knowing which one was used.
bool verifyPassword(const std::string &hash, const std::string &password)
{
    requireSodium();
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string randomToken()
{
    requireSodium();
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    // Two digits for each byte and a closing zero: 32 * 2 + 1 = 65 characters, of which the
    // returned text has 64.
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

// With the default counters the demo user gets id 1, the deleted account id 2 and the phone device
// id 1. The hashing setting is read on this first call, so changing it later leaves these hashes
// as they are.
void ensureSeeded(StateData &data)
{
    if (data.accounts.seeded) {
        return;
    }
    data.accounts.seeded = true;
    Account demo = makeAccount(data, std::string(kDemoEmail), "Demo User", std::string(kDemoPassword));
    demo.slug = "demo";
    data.accounts.accountsByEmail[lowerEmail(demo.email)] = demo;
    // The random password is kept nowhere but in the hash. Login refuses the account before it
    // would check it.
    Account deleted = makeAccount(data, std::string(kDeletedEmail), "Former User", randomToken());
    deleted.deleted = true;
    data.accounts.accountsByEmail[lowerEmail(deleted.email)] = deleted;
    // Another of the demo user's devices, so the devices card has something to remove.
    DeviceRecord phone;
    phone.id = data.accounts.nextDeviceId++;
    phone.userId = demo.id;
    phone.deviceId = "demo-phone-install-id";
    phone.fingerprint = "demo-phone-install-id";
    phone.name = "Pixel 8";
    phone.model = "Pixel 8";
    phone.platform = "android";
    phone.os = "Android 14";
    phone.type = "mobile";
    data.accounts.devices.push_back(phone);
}

// Returns deleted accounts too, so callers must check the flag themselves.
Account *findAccount(StateData &data, const std::string &email)
{
    const auto found = data.accounts.accountsByEmail.find(lowerEmail(email));
    return found == data.accounts.accountsByEmail.end() ? nullptr : &found->second;
}

// The map is ordered by e-mail, so finding an id means walking through it.
Account *accountById(StateData &data, long long id)
{
    for (auto &[email, account] : data.accounts.accountsByEmail) {
        if (account.id == id) {
            return &account;
        }
    }
    return nullptr;
}

const Session *sessionOfRequest(const StateData &data, const RecordedRequest &request)
{
    const auto token = bearerToken(request);
    if (!token) {
        return nullptr;
    }
    const auto found = data.accounts.sessions.find(*token);
    return found == data.accounts.sessions.end() ? nullptr : &found->second;
}

Account *accountOfRequest(StateData &data, const RecordedRequest &request)
{
    ensureSeeded(data);
    const auto token = bearerToken(request);
    if (!token || token->empty()) {
        return nullptr;
    }
    // Sessions go first because a token from openSession is in both collections: checked the other
    // way round, every signed-in user would be taken for the demo account.
    if (const Session *session = sessionOfRequest(data, request)) {
        return accountById(data, session->userId);
    }
    if (data.accessTokens.count(*token) > 0) {
        return findAccount(data, std::string(kDemoEmail));
    }
    return nullptr;
}

// A device is recognised by its account and device_id together. A known one keeps its record id
// and its earlier sessions; an empty device_id matches nothing, so such a sign-in adds a new
// record.
std::string openSession(StateData &data, const Account &account, const nlohmann::json &body)
{
    const std::string deviceId = textMember(body, "device_id");
    const std::string fingerprint = textMember(body, "device_fingerprint");
    DeviceRecord *device = nullptr;
    for (DeviceRecord &candidate : data.accounts.devices) {
        if (candidate.userId == account.id && !deviceId.empty() && candidate.deviceId == deviceId) {
            device = &candidate;
            break;
        }
    }
    if (!device) {
        DeviceRecord created;
        created.id = data.accounts.nextDeviceId++;
        created.userId = account.id;
        data.accounts.devices.push_back(created);
        // Taken only after push_back, which may move the whole vector and leave earlier pointers
        // dangling.
        device = &data.accounts.devices.back();
    }
    // A known device is overwritten as well, so a member absent from this body becomes "".
    device->deviceId = deviceId;
    device->fingerprint = fingerprint;
    device->name = textMember(body, "device_name");
    device->model = textMember(body, "device_model");
    device->platform = textMember(body, "platform");
    device->os = textMember(body, "os");
    device->type = textMember(body, "device_type");

    std::string token = randomToken();
    data.accounts.sessions[token] = Session{account.id, device->id};
    data.accessTokens.insert(token);
    return token;
}

nlohmann::ordered_json userJson(const Account &account)
{
    return nlohmann::ordered_json{
        {"id", account.id},       {"name", account.name}, {"username", account.name},
        {"email", account.email}, {"slug", account.slug}, {"app_account_token", account.appAccountToken},
    };
}

nlohmann::ordered_json deviceJson(const DeviceRecord &device)
{
    return nlohmann::ordered_json{
        {"id", device.id},
        {"device_id", device.deviceId},
        {"device_fingerprint", device.fingerprint.empty() ? "unknown_fingerprint" : device.fingerprint},
        {"device_name", device.name},
        {"device_model", device.model},
        {"platform", device.platform},
        {"os", device.os},
        {"device_type", device.type},
    };
}

// Needs the token to be stored by openSession first; for a token without a session the device id
// is 0.
nlohmann::ordered_json signInAnswer(const StateData &data, const Account &account, const std::string &token)
{
    const auto session = data.accounts.sessions.find(token);
    return nlohmann::ordered_json{
        {"status", true},
        {"message", "Signed in."},
        {"access_token", token},
        {"token_type", "Bearer"},
        {"user", userJson(account)},
        {"current_device_id", session == data.accounts.sessions.end() ? 0 : session->second.deviceRecordId},
    };
}

std::optional<nlohmann::json> jsonBody(const RecordedRequest &request)
{
    // With exceptions switched off, broken JSON gives a discarded value instead of a throw. Valid
    // JSON that is no object, such as [1], is refused too.
    nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        return std::nullopt;
    }
    return body;
}

std::string textMember(const nlohmann::json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

} // namespace devbackend
