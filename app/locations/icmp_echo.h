#pragma once

#include <QCoroTask>
#include <QHostAddress>

#include <chrono>
#include <optional>
#include <stdexcept>

// One ICMP echo request to an IPv4 address, answered asynchronously on the event loop. The
// platform's own facility does the work: ICMP sockets on Linux, IcmpSendEcho2 on Windows.
namespace locations::icmp {

// Which kind of socket sends the echo on Linux. Automatic tries the unprivileged datagram
// socket first and falls back to a raw socket when the system refuses it.
enum class SocketKind { Automatic, Datagram, Raw };

struct EchoOptions {
    std::chrono::milliseconds timeout{4000};
    int timeToLive = 255;
    SocketKind socketKind = SocketKind::Automatic;
};

// The echo could not be sent at all (no permission, no route, not an IPv4 address).
class EchoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The round-trip time of the first matching echo reply, or none when no reply came within the
// time limit. Throws EchoError when the request could not be sent.
[[nodiscard]] QCoro::Task<std::optional<std::chrono::nanoseconds>> sendEcho(QHostAddress target, EchoOptions options);

} // namespace locations::icmp
