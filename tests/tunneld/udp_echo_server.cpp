// udp_echo_server ADDRESS PORT: answers every datagram with the same bytes. The tunnel tests
// run it on port 53 as a DNS server: a lookup that gets any answer reached it. Runs until killed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <iostream>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: udp_echo_server ADDRESS PORT\n";
        return 2;
    }
    // Large enough for either address family. Whichever branch below parses the address also sets
    // the family, which socket() reads back, and the length that bind() needs.
    sockaddr_storage address{};
    socklen_t length = 0;
    const auto port = static_cast<in_port_t>(htons(static_cast<uint16_t>(std::atoi(argv[2]))));
    // inet_pton returns 1 only for a valid address of the given family, so "::1" fails here and is
    // parsed by the IPv6 branch.
    if (auto *v4 = reinterpret_cast<sockaddr_in *>(&address); inet_pton(AF_INET, argv[1], &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = port;
        length = sizeof(sockaddr_in);
    } else if (auto *v6 = reinterpret_cast<sockaddr_in6 *>(&address);
               inet_pton(AF_INET6, argv[1], &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = port;
        length = sizeof(sockaddr_in6);
    } else {
        std::cerr << "udp_echo_server: not an address: " << argv[1] << '\n';
        return 2;
    }
    const int fd = socket(address.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0) {
        std::cerr << "udp_echo_server: cannot listen on " << argv[1] << ':' << argv[2] << ": " << std::strerror(errno)
                  << '\n';
        return 1;
    }
    // A datagram longer than 2048 bytes is cut to that size, and so is its echo.
    std::array<char, 2048> datagram{};
    for (;;) {
        sockaddr_storage sender{};
        // recvfrom overwrites the length with the sender's actual one, so it is set to the full
        // size again for each datagram.
        socklen_t senderLength = sizeof sender;
        const ssize_t size =
            recvfrom(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr *>(&sender), &senderLength);
        // An empty datagram gives 0 and a failed receive -1; neither is answered, and the loop
        // goes on.
        if (size > 0) {
            (void)sendto(fd, datagram.data(), static_cast<size_t>(size), 0, reinterpret_cast<sockaddr *>(&sender),
                         senderLength);
        }
    }
}
