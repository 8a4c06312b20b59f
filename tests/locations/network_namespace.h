#pragma once

#include <QString>

#include <memory>

namespace testsupport {

// Moves the calling thread into a network namespace of its own (loopback up, nothing else) for
// as long as it lives, then back. Sockets opened meanwhile stay inside it, so a test can make
// the loopback address deaf to echoes without touching the machine's own network.
class PrivateNetworkNamespace final {
public:
    // Nothing, with the reason in `why`, when this process may not create namespaces.
    [[nodiscard]] static std::unique_ptr<PrivateNetworkNamespace> enter(QString *why);
    ~PrivateNetworkNamespace();
    PrivateNetworkNamespace(const PrivateNetworkNamespace &) = delete;
    PrivateNetworkNamespace &operator=(const PrivateNetworkNamespace &) = delete;

    // Writes a per-namespace setting under /proc/sys/net/ipv4/ (e.g. "icmp_echo_ignore_all").
    [[nodiscard]] bool setIpv4Setting(const QString &name, const QByteArray &value) const;

private:
    explicit PrivateNetworkNamespace(int originalNamespace) : m_original(originalNamespace) {}
    int m_original;
};

} // namespace testsupport
