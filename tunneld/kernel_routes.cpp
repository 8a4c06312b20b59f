/*
 * Asks for a dump of one address family's routes and keeps those the kernel made for directly
 * connected subnets. kernelOnLinkRoutes owns the socket and the receive loop, libmnl passes each
 * route message to collectRoute, and that appends whatever onLinkRouteOf accepts. An error in the
 * exchange discards the routes gathered so far, so a caller never gets a partial list.
 */
#include "tunneld/kernel_routes.h"

#include <QtEndian>

#include <libmnl/libmnl.h>
#include <linux/rtnetlink.h>
#include <net/if.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace tunneld {

namespace {

struct SocketCloser {
    void operator()(mnl_socket *socket) const { mnl_socket_close(socket); }
};
using NetlinkSocket = std::unique_ptr<mnl_socket, SocketCloser>;

using RouteAttributes = std::array<const nlattr *, RTA_MAX + 1>;

// Files each attribute under its type number. Types above RTA_MAX, which a newer kernel may send,
// are skipped to keep the index inside the array. The pointers lead into the receive buffer and
// hold only until the next receive.
int keepAttribute(const nlattr *attribute, void *data)
{
    if (mnl_attr_type_valid(attribute, RTA_MAX) >= 0) {
        (*static_cast<RouteAttributes *>(data))[mnl_attr_get_type(attribute)] = attribute;
    }
    return MNL_CB_OK;
}

std::optional<OnLinkRoute> onLinkRouteOf(const nlmsghdr *message)
{
    const auto *route = static_cast<const rtmsg *>(mnl_nlmsg_get_payload(message));
    RouteAttributes attributes{};
    if (mnl_attr_parse(message, sizeof(rtmsg), keepAttribute, &attributes) < 0) {
        return std::nullopt;
    }
    // rtm_table has just 8 bits, so a table number above 255 is complete only in RTA_TABLE, which
    // therefore takes precedence.
    const quint32 table =
        attributes[RTA_TABLE] ? mnl_attr_get_u32(attributes[RTA_TABLE]) : static_cast<quint32>(route->rtm_table);
    // What `ip route show table main proto kernel` lists as "<network> dev <name>": neither a
    // broadcast, local or unreachable route, nor one through a gateway, nor a cached clone.
    if (table != RT_TABLE_MAIN || route->rtm_protocol != RTPROT_KERNEL || route->rtm_type != RTN_UNICAST
        || (route->rtm_flags & RTM_F_CLONED) != 0 || route->rtm_dst_len == 0 || !attributes[RTA_DST]
        || !attributes[RTA_OIF] || attributes[RTA_GATEWAY] || attributes[RTA_MULTIPATH] || attributes[RTA_VIA]) {
        return std::nullopt;
    }
    const bool v6 = route->rtm_family == AF_INET6;
    // The length is checked before the address is read, because the conversions below take a bare
    // pointer and read 16 or 4 bytes from it.
    if (mnl_attr_get_payload_len(attributes[RTA_DST]) != (v6 ? 16U : 4U)) {
        return std::nullopt;
    }
    std::array<char, IF_NAMESIZE> name{};
    // The interface may have vanished since the kernel listed the route; such a route is skipped.
    if (if_indextoname(mnl_attr_get_u32(attributes[RTA_OIF]), name.data()) == nullptr) {
        return std::nullopt;
    }
    const auto *bytes = static_cast<const quint8 *>(mnl_attr_get_payload(attributes[RTA_DST]));
    OnLinkRoute found;
    if (v6) {
        found.network = QHostAddress(bytes);
    } else {
        // Netlink carries the address in network byte order while this constructor wants host
        // order: the bytes 192, 168, 1, 0 become 0xC0A80100.
        found.network = QHostAddress(qFromBigEndian<quint32>(bytes));
    }
    found.prefixLength = route->rtm_dst_len;
    found.device = QString::fromLocal8Bit(name.data());
    return found;
}

int collectRoute(const nlmsghdr *message, void *data)
{
    if (std::optional<OnLinkRoute> route = onLinkRouteOf(message)) {
        static_cast<QList<OnLinkRoute> *>(data)->append(std::move(*route));
    }
    // A rejected route also returns MNL_CB_OK, since any lower value would end the dump early.
    return MNL_CB_OK;
}

} // namespace

QList<OnLinkRoute> kernelOnLinkRoutes(bool ipv6)
{
    const NetlinkSocket socket(mnl_socket_open(NETLINK_ROUTE));
    if (!socket || mnl_socket_bind(socket.get(), 0, MNL_SOCKET_AUTOPID) < 0) {
        return {};
    }
    std::vector<char> buffer(MNL_SOCKET_BUFFER_SIZE);
    nlmsghdr *request = mnl_nlmsg_put_header(buffer.data());
    request->nlmsg_type = RTM_GETROUTE;
    request->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request->nlmsg_seq = 1;
    auto *filter = static_cast<rtmsg *>(mnl_nlmsg_put_extra_header(request, sizeof(rtmsg)));
    filter->rtm_family = ipv6 ? AF_INET6 : AF_INET;
    if (mnl_socket_sendto(socket.get(), request, request->nlmsg_len) < 0) {
        return {};
    }
    const unsigned int port = mnl_socket_get_portid(socket.get());
    QList<OnLinkRoute> routes;
    // A dump may take several datagrams. MNL_CB_OK means that more follow, MNL_CB_STOP that the
    // closing message has come. The request's buffer can be reused because it has already been
    // sent.
    for (;;) {
        const ssize_t received = mnl_socket_recvfrom(socket.get(), buffer.data(), buffer.size());
        if (received <= 0) {
            return {};
        }
        // The 1 must equal nlmsg_seq above: libmnl reports an error for replies with another
        // sequence number or port.
        const int result = mnl_cb_run(buffer.data(), static_cast<size_t>(received), 1, port, collectRoute, &routes);
        if (result == MNL_CB_ERROR) {
            return {};
        }
        if (result == MNL_CB_STOP) {
            return routes;
        }
    }
}

} // namespace tunneld
