#include "devbackend/demo_catalogue.h"

#include <cstdio>
#include <string>
#include <vector>

namespace devbackend {

namespace {

using Json = nlohmann::ordered_json;

// What is special about a node of the demo catalogue.
enum class Quirk {
    None,
    NodeDown,        // the node's status is "offline" (kept, never picked)
    MachinesOffline, // every machine is offline: the client drops the node
    OnlyInactive,    // one machine with role "inactive": kept, never eligible
    LegacyForm,      // no "vps_group": "ip_address" / "ipsec_server" on the node
    NoStatus,        // no "status" key (counts as up)
    NodeSuffix,      // name ends in " Node" (the client removes "Node")
};

struct NodeDef {
    const char *city;
    const char *code; // short city code used in host names
    int machines;
    Quirk quirk = Quirk::None;
};

struct LocationDef {
    const char *cc;
    const char *country;
    const char *type; // "premium" or "free"
    bool active;
    std::vector<NodeDef> nodes;
};

const std::vector<LocationDef> &sharedLocations()
{
    static const std::vector<LocationDef> locations = {
        {"us",
         "United States",
         "premium",
         true,
         {{"New York", "nyc", 4},
          {"Los Angeles", "lax", 3},
          {"Chicago", "chi", 2, Quirk::NoStatus},
          {"Dallas", "dal", 3, Quirk::NodeDown},
          {"Miami", "mia", 2}}},
        {"ca", "Canada", "free", true, {{"Toronto", "tor", 3}, {"Montreal", "mtl", 2}, {"Vancouver", "van", 2}}},
        {"mx", "Mexico", "premium", true, {{"Mexico City", "mex", 2}}},
        {"br", "Brazil", "premium", true, {{"São Paulo", "sao", 3}}},
        {"ar", "Argentina", "premium", true, {{"Buenos Aires", "bue", 2}}},
        {"cl", "Chile", "premium", false, {{"Santiago", "scl", 2}}},
        {"gb",
         "United Kingdom",
         "premium",
         true,
         {{"London", "lon", 4}, {"Manchester", "man", 2}, {"Edinburgh", "edi", 1}}},
        {"ie", "Ireland", "premium", true, {{"Dublin", "dub", 2}}},
        {"fr", "France", "premium", true, {{"Paris", "par", 3}, {"Marseille", "mrs", 2}}},
        {"de",
         "Germany",
         "premium",
         true,
         {{"Frankfurt", "fra", 4, Quirk::NodeSuffix},
          {"Berlin", "ber", 3},
          {"Munich", "muc", 2},
          {"Düsseldorf", "dus", 2}}},
        {"nl", "Netherlands", "free", true, {{"Amsterdam", "ams", 4}, {"Rotterdam", "rtm", 2}}},
        {"be", "Belgium", "premium", true, {{"Brussels", "bru", 2}}},
        {"ch", "Switzerland", "premium", true, {{"Zürich", "zrh", 3}, {"Geneva", "gva", 2}}},
        {"at", "Austria", "premium", true, {{"Vienna", "vie", 2}}},
        {"it", "Italy", "premium", true, {{"Milan", "mil", 3}, {"Rome", "rom", 2}}},
        {"es", "Spain", "premium", true, {{"Madrid", "mad", 3}, {"Barcelona", "bcn", 2}}},
        {"pt", "Portugal", "premium", true, {{"Lisbon", "lis", 2}}},
        {"se", "Sweden", "premium", true, {{"Stockholm", "sto", 3}}},
        {"no", "Norway", "premium", true, {{"Oslo", "osl", 2}}},
        {"dk", "Denmark", "premium", true, {{"Copenhagen", "cph", 2}}},
        {"fi", "Finland", "premium", true, {{"Helsinki", "hel", 2}}},
        {"is", "Iceland", "premium", true, {{"Reykjavik", "rkv", 2, Quirk::MachinesOffline}}},
        {"pl", "Poland", "premium", true, {{"Warsaw", "waw", 3}}},
        {"cz", "Czech Republic", "premium", true, {{"Prague", "prg", 2}}},
        {"ro", "Romania", "free", true, {{"Bucharest", "buh", 2}}},
        {"tr", "Turkey", "premium", true, {{"Istanbul", "ist", 2}}},
        {"ae", "United Arab Emirates", "premium", true, {{"Dubai", "dxb", 2}}},
        {"in", "India", "premium", true, {{"Mumbai", "bom", 3}, {"Bangalore", "blr", 2}}},
        {"sg", "Singapore", "premium", true, {{"Singapore", "sin", 4}}},
        {"jp", "Japan", "free", true, {{"Tokyo", "tyo", 4}, {"Osaka", "osa", 1, Quirk::OnlyInactive}}},
        {"kr", "South Korea", "premium", true, {{"Seoul", "sel", 2}}},
        {"hk", "Hong Kong", "premium", true, {{"Hong Kong", "hkg", 2}}},
        {"au",
         "Australia",
         "premium",
         true,
         {{"Sydney", "syd", 3}, {"Melbourne", "mel", 2}, {"Perth", "per", 2, Quirk::MachinesOffline}}},
        {"nz", "New Zealand", "premium", true, {{"Auckland", "akl", 1, Quirk::LegacyForm}}},
        {"za", "South Africa", "premium", true, {{"Johannesburg", "jnb", 2}}},
    };
    return locations;
}

std::string timestamp(int index)
{
    char text[40];
    std::snprintf(text, sizeof text, "2024-%02d-%02dT%02d:%02d:00.000000Z", 1 + index % 12, 1 + (index * 7) % 28,
                  8 + index % 10, (index * 13) % 60);
    return text;
}

// Addresses from the three documentation ranges (RFC 5737), handed out in order.
class AddressPool {
public:
    std::string next()
    {
        static const char *const prefixes[] = {"203.0.113.", "198.51.100.", "192.0.2."};
        const int range = m_next / 250;
        const int host = 1 + m_next % 250;
        ++m_next;
        return std::string(prefixes[range % 3]) + std::to_string(host);
    }

private:
    int m_next = 0;
};

// The status spellings a real backend mixes, chosen by id so the catalogue is stable.
Json upStatus(int id)
{
    switch (id % 5) {
    case 0:
        return true;
    case 1:
        return "active";
    case 2:
        return 1;
    case 3:
        return "online";
    default:
        return "1";
    }
}

std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

Json platforms() { return Json{{"android", true}, {"ios", true}, {"macos", true}, {"windows", true}}; }

struct Counters {
    int node = 100;
    int group = 500;
    int machine = 1000;
    AddressPool addresses;
};

Json machine(Counters &counters, int groupId, const std::string &host, int index, Quirk quirk)
{
    const int id = ++counters.machine;
    static const char *const roles[] = {"primary", "secondary", "secondary", "backup"};
    std::string role = roles[index % 4];
    Json status = upStatus(id);
    if (quirk == Quirk::MachinesOffline || (index > 0 && id % 9 == 0)) {
        status = (id % 2 == 0) ? Json("offline") : Json(false);
    }
    if (quirk == Quirk::OnlyInactive) {
        role = "inactive";
    }
    const std::string name = host + "-" + twoDigits(index + 1);
    return Json{
        {"id", id},
        {"vps_group_id", groupId},
        {"name", name},
        {"domain", name + ".vpn.zembrel.test"},
        {"ip", counters.addresses.next()},
        {"role", role},
        {"status", status},
        {"health_score", 35 + (id * 37 + 11) % 64},
        {"type", "wireguard"},
    };
}

Json sharedNode(Counters &counters, int serverId, const LocationDef &location, const NodeDef &def)
{
    const int id = ++counters.node;
    const std::string host = std::string(location.cc) + "-" + def.code;
    Json node{
        {"id", id},
        {"server_id", serverId},
        {"name", std::string(def.city) + (def.quirk == Quirk::NodeSuffix ? " Node" : "")},
    };
    if (def.quirk == Quirk::NodeDown) {
        node["status"] = "offline";
    } else if (def.quirk != Quirk::NoStatus) {
        node["status"] = upStatus(id);
    }
    if (def.quirk == Quirk::LegacyForm) {
        node["ip_address"] = counters.addresses.next();
        node["ipsec_server"] = host + ".vpn.zembrel.test";
        return node;
    }
    const int groupId = ++counters.group;
    Json machines = Json::array();
    for (int i = 0; i < def.machines; ++i) {
        machines.push_back(machine(counters, groupId, host, i, def.quirk));
    }
    node["vps_group_id"] = groupId;
    node["vps_group"] = Json{
        {"id", groupId},
        {"name", std::string(def.city) + " Group"},
        {"vps_servers", std::move(machines)},
    };
    return node;
}

} // namespace

Json demoSharedCatalogue(const std::string &baseUrl)
{
    Counters counters;
    Json servers = Json::array();
    int index = 0;
    for (const LocationDef &location : sharedLocations()) {
        const int id = ++index;
        Json nodes = Json::array();
        for (const NodeDef &def : location.nodes) {
            nodes.push_back(sharedNode(counters, id, location, def));
        }
        servers.push_back(Json{
            {"id", id},
            {"name", location.country},
            {"image", baseUrl + "/flags/" + location.cc + ".svg"},
            {"user_id", nullptr},
            {"platforms", platforms()},
            {"type", location.type},
            {"status", location.active},
            {"created_at", timestamp(id)},
            {"updated_at", timestamp(id + 5)},
            {"sub_servers", std::move(nodes)},
        });
    }
    return Json{{"status", true}, {"message", "Servers fetched successfully."}, {"servers", std::move(servers)}};
}

Json demoDedicatedCatalogue(const std::string &baseUrl)
{
    struct DedicatedDef {
        int id;
        const char *cc;
        const char *city;
        const char *host;
        const char *address;
        bool withDomain;
        bool online;
    };
    static const DedicatedDef defs[] = {
        {9001, "de", "Frankfurt", "de-fra-d1", "198.51.100.201", true, true},
        {9002, "us", "New York", "us-nyc-d1", "198.51.100.202", false, true},
        {9003, "gb", "London", "gb-lon-d1", "198.51.100.203", true, true},
        {9004, "jp", "Tokyo", "jp-tyo-d1", "198.51.100.204", true, false},
    };
    Json servers = Json::array();
    for (const DedicatedDef &def : defs) {
        const int vpsId = def.id + 100;
        Json vps{
            {"id", vpsId},
            {"name", std::string(def.host)},
        };
        if (def.withDomain) {
            vps["domain"] = std::string(def.host) + ".vpn.zembrel.test";
        }
        vps["ip_address"] = def.address;
        vps["role"] = "primary";
        vps["status"] = def.online ? "online" : "offline";
        vps["health_score"] = 80 + def.id % 17;
        vps["type"] = "dedicated";
        Json node{
            {"id", def.id * 10 + 1}, {"dedicated_server_id", def.id}, {"name", std::string(def.city) + " Node"},
            {"status", "active"},    {"vps_server_id", vpsId},        {"vps_server", std::move(vps)},
        };
        servers.push_back(Json{
            {"id", def.id},
            {"name", std::string(def.city) + " Dedicated"},
            {"image", baseUrl + "/flags/" + def.cc + ".svg"},
            {"user_id", kDemoUserId},
            {"platforms", platforms()},
            {"type", "dedicated"},
            {"status", true},
            {"created_at", timestamp(def.id % 40)},
            {"updated_at", timestamp(def.id % 40 + 3)},
            {"sub_servers", Json::array({std::move(node)})},
        });
    }
    return Json{{"status", true},
                {"message", "Dedicated servers fetched successfully."},
                {"dedicated_servers", std::move(servers)}};
}

} // namespace devbackend
