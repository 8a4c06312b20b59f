/*
 * Picks an address behind the tunnel and sends it one packet, so that the peer has something to
 * acknowledge. chooseProbeTarget works from the plan alone: it pairs a target that the allowed
 * networks cover with a tunnel address of the same family. sendProbe takes that pair, opens a
 * socket for the family, binds it to the source and sends either an ICMP echo or, where raw
 * sockets are refused, a UDP datagram. Nothing is kept between calls, and failures surface as
 * TunnelError.
 */
#include "tunneld/tunnel_probe.h"

#include "tunneld/tunnel_error.h"

#include <QByteArray>
#include <QList>
#include <QPair>

#include <cerrno>
#include <cstring>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tunneld {

namespace {

constexpr quint8 kEchoRequestV4 = 8;
constexpr quint8 kEchoRequestV6 = 128;
constexpr quint16 kDiscardPort = 9;
constexpr auto kPayload = "zembrel-probe";

using Networks = QList<QPair<QHostAddress, int>>;

Networks allowedNetworks(const TunnelPlan &plan)
{
    Networks networks;
    for (const auto &peer : plan.config.peers) {
        for (const QString &network : peer.allowedIps) {
            // Text that does not parse gives a null address and is skipped, so one odd entry does
            // not spoil the rest.
            const QPair<QHostAddress, int> parsed = QHostAddress::parseSubnet(network.trimmed());
            if (!parsed.first.isNull()) {
                networks.append(parsed);
            }
        }
    }
    return networks;
}

bool insideTunnel(const Networks &networks, const QHostAddress &address)
{
    for (const auto &network : networks) {
        if (address.isInSubnet(network)) {
            return true;
        }
    }
    return false;
}

// The tunnel's own address of that family, without its prefix length.
std::optional<QHostAddress> ownAddress(const TunnelPlan &plan, QAbstractSocket::NetworkLayerProtocol family)
{
    for (const QString &written : plan.config.interfaceSection.addresses) {
        const QHostAddress address(written.section(QLatin1Char('/'), 0, 0).trimmed());
        if (address.protocol() == family) {
            return address;
        }
    }
    return std::nullopt;
}

// Its network's first host: the last byte 1, or 2 when that is the address itself.
QHostAddress neighbourOf(const QHostAddress &own)
{
    if (own.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 base = own.toIPv4Address() & 0xFFFFFF00U;
        const quint32 first = base | 1U;
        return QHostAddress(first == own.toIPv4Address() ? base | 2U : first);
    }
    Q_IPV6ADDR bytes = own.toIPv6Address();
    const quint8 ownLast = bytes[15];
    bytes[15] = ownLast == 1 ? 2 : 1;
    return QHostAddress(bytes);
}

quint16 checksum(const QByteArray &data)
{
    quint32 sum = 0;
    for (qsizetype index = 0; index + 1 < data.size(); index += 2) {
        sum += (quint32(quint8(data.at(index))) << 8) | quint8(data.at(index + 1));
    }
    // An odd last byte counts as the high half of a word padded with zero. The 21-byte echo packet
    // (8 header, 13 payload) ends this way: its final 'e', 0x65, adds 0x6500.
    if (data.size() % 2 != 0) {
        sum += quint32(quint8(data.back())) << 8;
    }
    // Carries are folded back in until none is left, since one fold can carry again: 0x1FFFF
    // becomes 0x10000, then 0x0001, and the result is 0xFFFE.
    while ((sum >> 16) != 0) {
        sum = (sum & 0xFFFFU) + (sum >> 16);
    }
    return quint16(~sum);
}

// Code, checksum and the high sequence byte start at zero. The checksum covers the payload and
// needs its own field to be zero, so it is computed last.
QByteArray echoRequest(bool v6)
{
    QByteArray packet(8, '\0');
    packet[0] = char(v6 ? kEchoRequestV6 : kEchoRequestV4);
    // Keeps the low 16 bits: process 70000 (0x11170) becomes 0x1170, sent as 0x11 then 0x70.
    const quint16 identifier = quint16(getpid());
    packet[4] = char(identifier >> 8);
    packet[5] = char(identifier & 0xFF);
    packet[7] = 1; // sequence
    packet += kPayload;
    if (!v6) { // the kernel sums ICMPv6 itself, over a header it alone knows
        const quint16 sum = checksum(packet);
        packet[2] = char(sum >> 8);
        packet[3] = char(sum & 0xFF);
    }
    return packet;
}

// A socket address for `address` and `port` (network order inside).
socklen_t socketAddress(const QHostAddress &address, quint16 port, sockaddr_storage &storage)
{
    std::memset(&storage, 0, sizeof storage);
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *v6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&v6->sin6_addr, &bytes, sizeof bytes);
        return sizeof(sockaddr_in6);
    }
    auto *v4 = reinterpret_cast<sockaddr_in *>(&storage);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    v4->sin_addr.s_addr = htonl(address.toIPv4Address());
    return sizeof(sockaddr_in);
}

// Owns the descriptor, so the throws in sendProbe do not leak it. Copying is off because two
// owners would close it twice.
class Socket final {
public:
    explicit Socket(int descriptor) : m_descriptor(descriptor) {}
    ~Socket()
    {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    [[nodiscard]] int get() const { return m_descriptor; }

private:
    int m_descriptor;
};

// Reads errno, so call it straight after the failing system call, before anything else can
// overwrite it.
[[noreturn]] void failed(const char *step)
{
    throw TunnelError(QStringLiteral("The probe through the tunnel could not be sent (%1: %2).")
                          .arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(errno))));
}

} // namespace

std::optional<ProbeTarget> chooseProbeTarget(const TunnelPlan &plan)
{
    const Networks networks = allowedNetworks(plan);
    for (const QString &entry : plan.config.interfaceSection.dns) {
        const QHostAddress server(entry.trimmed());
        if (server.isNull() || !insideTunnel(networks, server)) {
            continue;
        }
        // A server in the allowed networks is still passed over when the tunnel has no address of
        // its family to send from.
        if (const std::optional<QHostAddress> source = ownAddress(plan, server.protocol())) {
            return ProbeTarget{server, *source};
        }
    }
    // IPv4 is tried first; a neighbour outside the allowed networks is not used, and the other
    // family gets its turn.
    for (const auto family : {QAbstractSocket::IPv4Protocol, QAbstractSocket::IPv6Protocol}) {
        if (const std::optional<QHostAddress> source = ownAddress(plan, family)) {
            const QHostAddress neighbour = neighbourOf(*source);
            if (insideTunnel(networks, neighbour)) {
                return ProbeTarget{neighbour, *source};
            }
        }
    }
    return std::nullopt;
}

void sendProbe(const QString &interfaceName, const ProbeTarget &probe)
{
    const bool v6 = probe.target.protocol() == QAbstractSocket::IPv6Protocol;
    const int family = v6 ? AF_INET6 : AF_INET;
    bool echo = true;
    int descriptor = ::socket(family, SOCK_RAW | SOCK_CLOEXEC,
                              v6 ? static_cast<int>(IPPROTO_ICMPV6) : static_cast<int>(IPPROTO_ICMP));
    // Only a refusal for lack of rights leads to UDP; any other error is reported as it is.
    if (descriptor < 0 && (errno == EPERM || errno == EACCES)) {
        echo = false;
        descriptor = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    }
    if (descriptor < 0) {
        failed("socket");
    }
    const Socket socket(descriptor);
    if (echo) {
        const QByteArray name = interfaceName.toLatin1();
        if (::setsockopt(socket.get(), SOL_SOCKET, SO_BINDTODEVICE, name.constData(), socklen_t(name.size())) != 0) {
            failed("bind to the tunnel interface");
        }
    }
    // Leaving from the tunnel's own address also routes the datagram into the tunnel.
    sockaddr_storage source{};
    const socklen_t sourceLength = socketAddress(probe.source, 0, source);
    if (::bind(socket.get(), reinterpret_cast<sockaddr *>(&source), sourceLength) != 0) {
        failed("bind to the tunnel address");
    }
    sockaddr_storage target{};
    const socklen_t targetLength = socketAddress(probe.target, echo ? 0 : kDiscardPort, target);
    const QByteArray packet = echo ? echoRequest(v6) : QByteArray(kPayload);
    if (::sendto(socket.get(), packet.constData(), size_t(packet.size()), 0, reinterpret_cast<sockaddr *>(&target),
                 targetLength)
        != packet.size()) {
        failed("send");
    }
}

} // namespace tunneld
