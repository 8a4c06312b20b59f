/*
 * Sends one ICMP echo request over a non-blocking socket and waits for the matching reply on the
 * Qt event loop. After the socket is open and the request sent, control alternates between waiting
 * for readability and emptying the receive queue, until a reply matches or the time limit passes.
 * Failed system calls surface as EchoError with the errno text, while a timeout is an empty
 * result. The socket's kind travels with its descriptor, because it decides how received bytes are
 * laid out and how strictly they are matched.
 */
#include "app/locations/icmp_echo.h"

#include "engine/async.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTimer>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace locations::icmp {

namespace {

constexpr std::size_t kPayloadSize = 16;
constexpr std::size_t kReceiveBufferSize = 1500;

// Sole owner of the descriptor: it is closed on each way out of the coroutine, exceptions
// included, and copying is barred so it cannot be closed twice.
class SocketHandle final {
public:
    SocketHandle(int fd, bool raw) : m_fd(fd), m_raw(raw) {}
    ~SocketHandle()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    SocketHandle(const SocketHandle &) = delete;
    SocketHandle &operator=(const SocketHandle &) = delete;

    [[nodiscard]] int fd() const { return m_fd; }
    [[nodiscard]] bool isRaw() const { return m_raw; }

private:
    int m_fd;
    bool m_raw;
};

// Call this straight after the failing system call, as a later call may overwrite errno.
[[noreturn]] void failWithErrno(const char *what)
{
    throw locations::icmp::EchoError(std::string(what) + ": " + std::strerror(errno));
}

// Automatic moves on to a raw socket only when the datagram kind was refused. Another error, such
// as running out of descriptors, is reported at once.
std::unique_ptr<SocketHandle> openSocket(locations::icmp::SocketKind kind)
{
    // Non-blocking mode lets drainForReply read until the queue is empty without stalling the
    // event loop.
    constexpr int kFlags = SOCK_NONBLOCK | SOCK_CLOEXEC;
    if (kind != SocketKind::Raw) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | kFlags, IPPROTO_ICMP);
        if (fd >= 0) {
            return std::make_unique<SocketHandle>(fd, false);
        }
        // The datagram kind is refused unless the user's group is in net.ipv4.ping_group_range.
        const bool refused = errno == EACCES || errno == EPERM || errno == EPROTONOSUPPORT;
        if (kind == SocketKind::Datagram || !refused) {
            failWithErrno("ICMP datagram socket");
        }
    }
    const int fd = ::socket(AF_INET, SOCK_RAW | kFlags, IPPROTO_ICMP);
    if (fd < 0) {
        failWithErrno("ICMP raw socket");
    }
    return std::make_unique<SocketHandle>(fd, true);
}

// Adds the data as big-endian 16-bit words, folds the carries back in and inverts. The result is
// in host order: bytes FF FF 00 02 sum to 0x10001, fold to 0x0002 and give 0xFFFD.
quint16 internetChecksum(const unsigned char *data, std::size_t size)
{
    quint32 sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        sum += static_cast<quint32>(data[i] << 8 | data[i + 1]);
    }
    // A last odd byte counts as the high half of a word padded with zero.
    if (size % 2 != 0) {
        sum += static_cast<quint32>(data[size - 1] << 8);
    }
    // One fold can itself carry, hence the loop: 0x1FFFF becomes 0x10000, then 0x0001.
    while (sum >> 16) {
        sum = (sum & 0xffff) + (sum >> 16);
    }
    return static_cast<quint16>(~sum);
}

struct EchoIdentity {
    quint16 identifier = 0;
    quint16 sequence = 0;
};

void sendRequest(const SocketHandle &socket, const QHostAddress &target, const EchoIdentity &identity)
{
    std::array<unsigned char, sizeof(icmphdr) + kPayloadSize> packet{};
    icmphdr header{};
    header.type = ICMP_ECHO;
    header.code = 0;
    header.un.echo.id = htons(identity.identifier);
    header.un.echo.sequence = htons(identity.sequence);
    std::memcpy(packet.data(), &header, sizeof header);
    // The text has exactly kPayloadSize characters; its terminator is not copied.
    std::memcpy(packet.data() + sizeof header, "zembrel-latency!", kPayloadSize);
    // The checksum must be computed while its own field is still zero, so it is patched in after
    // everything else.
    const quint16 checksum = htons(internetChecksum(packet.data(), packet.size()));
    std::memcpy(packet.data() + offsetof(icmphdr, checksum), &checksum, sizeof checksum);

    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_addr.s_addr = htonl(target.toIPv4Address());
    if (::sendto(socket.fd(), packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr *>(&destination),
                 sizeof destination)
        < 0) {
        failWithErrno("ICMP echo request");
    }
}

// Whether one received datagram is the reply to our request. A raw socket sees every ICMP
// message of the host, IP header included; a datagram socket only the replies to its own
// identifier, without the IP header.
bool isOurReply(const SocketHandle &socket, const unsigned char *data, std::size_t size, const QHostAddress &target,
                const EchoIdentity &identity)
{
    std::size_t offset = 0;
    if (socket.isRaw()) {
        if (size < sizeof(iphdr)) {
            return false;
        }
        iphdr ip{};
        std::memcpy(&ip, data, sizeof ip);
        // The header length is counted in 32-bit words: 5 means 20 bytes, and IP options make it
        // longer.
        offset = static_cast<std::size_t>(ip.ihl) * 4;
        if (ntohl(ip.saddr) != target.toIPv4Address()) {
            return false;
        }
    }
    // Guards the copy below: after a 20-byte IP header, at least 28 bytes must have arrived.
    if (size < offset + sizeof(icmphdr)) {
        return false;
    }
    icmphdr reply{};
    std::memcpy(&reply, data + offset, sizeof reply);
    // When pinging the local host, a raw socket also receives the request itself; the type test
    // rejects it.
    if (reply.type != ICMP_ECHOREPLY || ntohs(reply.un.echo.sequence) != identity.sequence) {
        return false;
    }
    // Linux puts its own identifier into requests from a datagram socket, so comparing with ours
    // would reject genuine replies there.
    return !socket.isRaw() || ntohs(reply.un.echo.id) == identity.identifier;
}

// Reads every datagram waiting on the socket; true when one of them is our reply.
bool drainForReply(const SocketHandle &socket, const QHostAddress &target, const EchoIdentity &identity)
{
    std::array<unsigned char, kReceiveBufferSize> buffer{};
    for (;;) {
        const ssize_t received = ::recv(socket.fd(), buffer.data(), buffer.size(), 0);
        if (received < 0) {
            // Nothing more to read for now; the caller goes back to waiting with the time that is
            // left.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                return false;
            }
            // An ICMP error queued for a datagram socket (an unreachable host): no reply will come.
            failWithErrno("ICMP receive");
        }
        if (isOurReply(socket, buffer.data(), static_cast<std::size_t>(received), target, identity)) {
            return true;
        }
    }
}

// Completes with true when the socket becomes readable, false when `limit` passes first.
QCoro::Task<bool> readableWithin(QSocketNotifier *notifier, std::chrono::milliseconds limit)
{
    engine::SharedCompletion<bool> readable;
    QObject::connect(notifier, &QSocketNotifier::activated, readable.context(),
                     [readable]() mutable { readable.complete(true); });
    QTimer::singleShot(limit, readable.context(), [readable]() mutable { readable.complete(false); });
    // Enabled only during the wait and after both connections exist, so an activation always finds
    // its receiver.
    notifier->setEnabled(true);
    const bool ready = co_await readable.wait();
    notifier->setEnabled(false);
    co_return ready;
}

// Starts at 1 and wraps from 65535 to 0.
quint16 nextSequence()
{
    static quint16 sequence = 0;
    return ++sequence;
}

} // namespace

QCoro::Task<std::optional<std::chrono::nanoseconds>> sendEcho(QHostAddress target, EchoOptions options)
{
    if (target.protocol() != QAbstractSocket::IPv4Protocol) {
        throw locations::icmp::EchoError("not an IPv4 address: " + target.toString().toStdString());
    }
    const std::unique_ptr<SocketHandle> socket = openSocket(options.socketKind);
    const int ttl = options.timeToLive;
    if (::setsockopt(socket->fd(), IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) < 0) {
        failWithErrno("ICMP time-to-live");
    }
    // The upper bound is exclusive, so the identifier lies between 1 and 65535.
    const EchoIdentity identity{.identifier = static_cast<quint16>(QRandomGenerator::global()->bounded(1, 0x10000)),
                                .sequence = nextSequence()};

    // Declared after the socket, so it is destroyed before the descriptor it watches is closed.
    QSocketNotifier notifier(socket->fd(), QSocketNotifier::Read);
    notifier.setEnabled(false);
    QElapsedTimer clock;
    // Started before sending, so a very quick reply cannot precede the clock.
    clock.start();
    sendRequest(*socket, target, identity);

    for (;;) {
        // Recomputed each round so unrelated ICMP traffic cannot stretch the limit: with 4000 ms
        // allowed and a foreign message at 1500 ms, 2500 ms remain.
        const auto remaining = options.timeout - std::chrono::milliseconds(clock.elapsed());
        if (remaining <= std::chrono::milliseconds::zero()) {
            co_return std::nullopt;
        }
        if (!co_await readableWithin(&notifier, remaining)) {
            co_return std::nullopt;
        }
        if (drainForReply(*socket, target, identity)) {
            co_return std::chrono::nanoseconds(clock.nsecsElapsed());
        }
    }
}

} // namespace locations::icmp
