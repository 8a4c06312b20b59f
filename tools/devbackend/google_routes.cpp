// The stand-in for Google's authorization page (GET /o/oauth2/v2/auth, under the same path so a
// client's authorization host can point here) and the code exchange (POST /api/login/google).
#include "devbackend/account_store.h"
#include "devbackend/route_support.h"
#include "devbackend/routes.h"

#include <httplib.h>
#include <sodium.h>

#include <string>
#include <string_view>

namespace devbackend {

namespace {

std::string s256Challenge(const std::string &verifier)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(verifier.data()), verifier.size());
    char encoded[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(encoded, sizeof encoded, digest, sizeof digest, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return encoded;
}

// "http://" + a loopback host + ":" + port, then a path, query or nothing. The authority is read
// whole, so "http://localhost:8000@evil.example/" names evil.example and is refused.
bool isLoopbackRedirect(const std::string &uri)
{
    constexpr std::string_view kScheme = "http://";
    if (uri.rfind(kScheme, 0) != 0) {
        return false;
    }
    const std::size_t authorityEnd = uri.find_first_of("/?#", kScheme.size());
    const std::string authority = uri.substr(kScheme.size(), authorityEnd - kScheme.size());
    const std::size_t portStart = authority.rfind(':');
    if (portStart == std::string::npos) {
        return false;
    }
    const std::string host = authority.substr(0, portStart);
    const std::string port = authority.substr(portStart + 1);
    const bool loopbackHost = host == "localhost" || host == "127.0.0.1" || host == "[::1]";
    const bool digitsOnly =
        !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
    return loopbackHost && digitsOnly && std::stoul(port) >= 1 && std::stoul(port) <= 65535;
}

CannedResponse badAuthorizationRequest(const std::string &why)
{
    CannedResponse reply = CannedResponse::text(400, "Invalid authorization request: " + why + "\n");
    return reply;
}

CannedResponse authorizationPage(const RouteContext &context)
{
    const RecordedRequest &request = context.request;
    const std::string redirectUri = request.queryValue("redirect_uri").value_or("");
    const std::string state = request.queryValue("state").value_or("");
    const std::string challenge = request.queryValue("code_challenge").value_or("");
    if (request.queryValue("client_id").value_or("").empty()) {
        return badAuthorizationRequest("client_id is missing");
    }
    if (request.queryValue("response_type") != "code" || request.queryValue("code_challenge_method") != "S256") {
        return badAuthorizationRequest("only response_type=code with code_challenge_method=S256 is supported");
    }
    // Only loopback redirects: the stand-in never sends a code anywhere else.
    if (!isLoopbackRedirect(redirectUri) || challenge.size() != 43 || state.empty()) {
        return badAuthorizationRequest("redirect_uri, code_challenge or state is not acceptable");
    }
    const std::string code = randomToken();
    context.state.with([&](StateData &data) {
        ensureSeeded(data);
        data.accounts.googleCodes[code] = GoogleGrant{challenge, redirectUri, std::string(kDemoEmail)};
    });
    CannedResponse reply;
    reply.status = 302;
    reply.headers["Content-Type"] = "text/plain; charset=utf-8";
    const std::string separator = redirectUri.find('?') == std::string::npos ? "?" : "&";
    reply.headers["Location"] = redirectUri + separator + "code=" + httplib::detail::encode_query_param(code)
                                + "&state=" + httplib::detail::encode_query_param(state);
    return reply;
}

CannedResponse googleLogin(const RouteContext &context)
{
    const auto body = jsonBody(context.request);
    if (!body) {
        return messageReply(400, "The request body must be a JSON object.");
    }
    const std::string code = textMember(*body, "code");
    const std::string verifier = textMember(*body, "code_verifier");
    const std::string redirectUri = textMember(*body, "redirect_uri");
    return context.state.with([&](StateData &data) {
        ensureSeeded(data);
        const auto grant = data.accounts.googleCodes.find(code);
        if (grant == data.accounts.googleCodes.end()) {
            return messageReply(422, "The Google authorization code is invalid or was already used.");
        }
        const GoogleGrant granted = grant->second;
        data.accounts.googleCodes.erase(grant); // one use, whatever the outcome
        if (granted.redirectUri != redirectUri || granted.codeChallenge != s256Challenge(verifier)) {
            return messageReply(422, "The Google authorization could not be verified.");
        }
        Account *account = findAccount(data, granted.email);
        if (!account || account->deleted) {
            return messageReply(403, "This account has been deleted. Please contact support.");
        }
        const std::string token = openSession(data, *account, *body);
        return jsonReply(200, signInAnswer(data, *account, token));
    });
}

} // namespace

void addGoogleRoutes(RouteTable &table)
{
    table.add("GET", "/o/oauth2/v2/auth", authorizationPage);
    table.add("POST", "/api/login/google", googleLogin);
}

} // namespace devbackend
