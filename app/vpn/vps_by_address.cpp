/*
 * Finds the machine behind an address by walking the server lists in a fixed order, first for an
 * exact match and then for a machine named within the text.
 */
#include "app/vpn/vps_by_address.h"

#include <functional>

namespace vpn {

namespace {

std::optional<servers::VpsServer> firstMachine(const servers::HomeState &home,
                                               const std::function<bool(const servers::VpsServer &)> &matches)
{
    // The order of this list is what lets dedicated locations win when several machines match.
    for (const QList<servers::Server> *list : {&home.dedicatedServers, &home.servers}) {
        for (const servers::Server &location : *list) {
            for (const servers::SubServer &node : location.subServers) {
                for (const servers::VpsServer &machine : node.vpsGroup.vpsServers) {
                    if (matches(machine)) {
                        return machine;
                    }
                }
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<servers::VpsServer> findVpsByAddress(const servers::HomeState &home, const QString &address)
{
    if (address.isEmpty()) {
        return std::nullopt;
    }
    // The exact pass covers all lists first, so an earlier machine whose domain is merely part of
    // the address cannot displace the equal one.
    if (auto exact = firstMachine(home, [&address](const servers::VpsServer &machine) {
            return machine.domain == address || machine.ip == address;
        })) {
        return exact;
    }
    return firstMachine(home, [&address](const servers::VpsServer &machine) {
        // Every string contains the empty string, so without these checks a machine lacking a
        // domain or ip would match any address.
        return (!machine.domain.isEmpty() && address.contains(machine.domain))
               || (!machine.ip.isEmpty() && address.contains(machine.ip));
    });
}

} // namespace vpn
