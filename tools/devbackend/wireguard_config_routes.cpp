// POST /api/vpn/wireguard/config: a real WireGuard configuration per device and machine.
#include "devbackend/demo_catalogue.h"
#include "devbackend/real_peer.h"
#include "devbackend/route_support.h"
#include "devbackend/routes.h"
#include "devbackend/wireguard_issuance.h"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

namespace devbackend {

namespace {

using Json = nlohmann::json;

// Used for every generated configuration; a real peer's text comes from `realPeerConfigText`
// instead.
constexpr int kWireGuardPort = 51820;

// Accepts an integer or a string holding one, so 12 and "12" both give 12. A fractional number, or
// text that `std::stoll` rejects or finds out of range, counts as no id.
std::optional<std::int64_t> idOf(const Json &machine)
{
    const auto found = machine.find("id");
    if (found == machine.end()) {
        return std::nullopt;
    }
    if (found->is_number_integer()) {
        return found->get<std::int64_t>();
    }
    if (found->is_string()) {
        try {
            return std::stoll(found->get<std::string>());
        } catch (const std::exception &) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The machine with this id anywhere in a list answer: inside a "vps_servers" list or as a
// "vps_server" object.
std::optional<Json> findMachine(const Json &value, std::int64_t vpsId)
{
    // Searches depth first and returns a copy, so the result does not depend on the catalogue's
    // lifetime. If an id occurs twice, the first one met wins: array order in lists, sorted key
    // order in objects, since `nlohmann::json` sorts its keys.
    if (value.is_array()) {
        for (const Json &item : value) {
            if (auto machine = findMachine(item, vpsId)) {
                return machine;
            }
        }
        return std::nullopt;
    }
    if (!value.is_object()) {
        return std::nullopt;
    }
    for (const auto &[key, item] : value.items()) {
        if (key == "vps_servers" && item.is_array()) {
            for (const Json &machine : item) {
                // An empty optional never equals a number, so a machine without a usable id is
                // skipped.
                if (machine.is_object() && idOf(machine) == vpsId) {
                    return machine;
                }
            }
        } else if (key == "vps_server" && item.is_object() && idOf(item) == vpsId) {
            return item;
        }
        // Runs for every key, whatever its name, so machines are found at any depth, for instance
        // in a list of cities inside a list of countries.
        if (auto machine = findMachine(item, vpsId)) {
            return machine;
        }
    }
    return std::nullopt;
}

Json catalogueOf(const std::optional<std::string> &custom, const Json &demo)
{
    // With exceptions off, invalid text becomes a discarded value, which is neither array nor
    // object, so `findMachine` finds nothing in it. A custom body replaces the demo list entirely;
    // there is no fallback to it.
    return custom ? Json::parse(*custom, nullptr, false) : demo;
}

std::optional<Json> machineById(BackendState &state, std::int64_t vpsId)
{
    // Both bodies are copied out in one call, so they belong to the same moment, and parsing
    // happens outside the callback.
    const auto [shared, dedicated] = state.with(
        [](const StateData &data) { return std::make_pair(data.sharedCatalogueBody, data.dedicatedCatalogueBody); });
    const std::string base = state.baseUrl();
    // The shared list is searched first, so an id present in both lists gives the shared machine.
    for (const Json &catalogue :
         {catalogueOf(shared, demoSharedCatalogue(base)), catalogueOf(dedicated, demoDedicatedCatalogue(base))}) {
        if (auto machine = findMachine(catalogue, vpsId)) {
            return machine;
        }
    }
    return std::nullopt;
}

// A missing member and one that is not a string both give "", so callers need a single emptiness
// test.
std::string textField(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Where the machine listens: its domain, else its address.
std::string endpointHost(const Json &machine)
{
    // An empty value counts as absent: a machine with an empty `domain` and a filled `ip` is
    // reached by its `ip`.
    for (const char *key : {"domain", "ip", "ip_address"}) {
        if (std::string host = textField(machine, key); !host.empty()) {
            return host;
        }
    }
    return "127.0.0.1";
}

// The two key pairs are used crosswise: the client gets its own private key and the machine's
// public key. The machine's private key never enters the text.
std::string configText(const IssuedPeer &peer, const WireGuardKeyPair &machineKey, const Json &machine,
                       std::int64_t vpsId)
{
    std::string text = "[Interface]\n"
                       "PrivateKey = "
                       + peer.keys.privateKey
                       + "\n"
                         "Address = "
                       + peer.address + "/32\n";
    // Some machines name their own resolvers; the others leave DNS to the client's default.
    if (vpsId % 2 == 0) {
        // Decided by the id alone: machine 4 gets this line, machine 7 does not.
        text += "DNS = 9.9.9.9, 149.112.112.112\n";
    }
    // The allowed range covers all of IPv4 and no IPv6. The keepalive is in seconds.
    text += "\n[Peer]\n"
            "PublicKey = "
            + machineKey.publicKey
            + "\n"
              "Endpoint = "
            + endpointHost(machine) + ":" + std::to_string(kWireGuardPort)
            + "\n"
              "AllowedIPs = 0.0.0.0/0\n"
              "PersistentKeepalive = 25\n";
    return text;
}

CannedResponse issueConfig(const RouteContext &context)
{
    // Authentication comes before any look at the body, so a rejected caller learns nothing about
    // its fields.
    if (auto rejection = rejectUnauthenticated(context)) {
        return *rejection;
    }
    // Malformed JSON does not throw here; it fails the object test below and gets the same 422 as
    // an array or null.
    const Json body = Json::parse(context.request.body, nullptr, false);
    if (!body.is_object()) {
        return messageReply(422, "The request body must be a JSON object.");
    }
    const std::string appAccountToken = textField(body, "app_account_token");
    const std::string deviceId = textField(body, "device_id");
    const auto vpsId = body.find("vps_server_id");
    // Problems are collected rather than answered one by one, so a body of {} gets all three
    // messages in one 422.
    Json errors = Json::object();
    if (appAccountToken.empty()) {
        errors["app_account_token"] = {"The app account token field is required."};
    }
    if (deviceId.empty()) {
        errors["device_id"] = {"The device id field is required."};
    }
    // The end test must come first, as it guards the dereference. A string such as "12" is refused
    // here, although `idOf` accepts it in a catalogue.
    if (vpsId == body.end() || !vpsId->is_number_integer()) {
        errors["vps_server_id"] = {"The vps server id must be an integer."};
    }
    if (!errors.empty()) {
        return jsonReply(422, nlohmann::ordered_json{
                                  {"status", false},
                                  {"message", "The given data was invalid."},
                                  {"errors", errors},
                              });
    }
    const std::int64_t id = vpsId->get<std::int64_t>();
    const std::optional<Json> machine = machineById(context.state, id);
    if (!machine) {
        return messageReply(404, "VPS server not found.");
    }
    // `make_tuple` copies the values behind the references that `peer` and `machineKey` return, so
    // they stay usable after the callback. A machine's own real peer goes before the general one.
    // `peer` is called even when a real peer will answer, so the device still takes up an address
    // on that machine.
    const auto [peer, machineKey, realPeer] = context.state.with([&](StateData &data) {
        const auto own = data.machinePeers.find(id);
        return std::make_tuple(data.wireGuard.peer(deviceId, id), data.wireGuard.machineKey(id),
                               own != data.machinePeers.end() ? std::optional<RealPeer>(own->second) : data.realPeer);
    });
    // A real peer (a test's namespace, a developer's server) takes every connection, so a real
    // tunnel comes up whichever machine was asked for; a machine with a real peer of its own
    // leads to that one.
    const std::string config = realPeer ? realPeerConfigText(*realPeer) : configText(peer, machineKey, *machine, id);
    // Must come from the same source as `config`, or the reported `ip` would differ from the
    // address in the text.
    const std::string address = realPeer ? realPeer->clientAddress : peer.address;
    // `substr` copes with ids shorter than eight characters. Device "abcdefghijkl" on machine 12
    // becomes "device-abcdefgh-vps-12".
    return jsonReply(200, nlohmann::ordered_json{
                              {"status", true},
                              {"message", "WireGuard configuration issued."},
                              {"data",
                               {
                                   {"config", config},
                                   {"ip", address},
                                   {"client_name", "device-" + deviceId.substr(0, 8) + "-vps-" + std::to_string(id)},
                               }},
                          });
}

} // namespace

void addWireGuardConfigRoutes(RouteTable &table) { table.add("POST", "/api/vpn/wireguard/config", issueConfig); }

} // namespace devbackend
