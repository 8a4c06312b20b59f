#pragma once

#include "tunneld/tunnel_plan.h"

#include <QProcess>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace tunneld {

// How long wireguard-go may take to open its interface.
inline constexpr std::chrono::milliseconds kUserspaceStartLimit{3000};

// One WireGuard network interface: the kernel's where the kernel has WireGuard, otherwise
// wireguard-go running as this helper's child. The interface name is the helper's own
// setting, checked at start.
class WireGuardInterface final {
public:
    explicit WireGuardInterface(QString name);
    ~WireGuardInterface(); // removes the interface
    WireGuardInterface(const WireGuardInterface &) = delete;
    WireGuardInterface &operator=(const WireGuardInterface &) = delete;

    // Creates the interface, configures keys, peers, addresses and routes, brings it up and
    // sends the first keepalive so the handshake starts at once. Throws TunnelError; what was
    // done so far stays for remove().
    void bringUp(const TunnelPlan &plan);

    // Latest handshake with any peer, in seconds since the epoch (0: none yet); none when the
    // interface is gone.
    [[nodiscard]] std::optional<qint64> latestHandshake() const;

    // Removes rules, routes and the interface, and ends wireguard-go. Safe to call twice.
    void remove();

    // Removes an interface of that name left behind by an earlier run of the helper.
    static void removeLeftover(const QString &name);

private:
    void create();
    void configure(const TunnelPlan &plan);

    QString m_name;
    std::unique_ptr<QProcess> m_userspace;
};

} // namespace tunneld
